#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// For its lifetime the test has the rights of an ordinary user ("nobody") when it runs as root,
// who may read and write everything: a file's permissions then refuse the test as they refuse an
// operator. Only the effective ids change, so root's come back at the end. What the test lays out
// for the ordinary user must be reachable by others (folders 0755 on the way) and refuse them by
// the owner's and others' bits alone. Does nothing when the test is no root, or not on Unix.
class OrdinaryUser {
public:
    OrdinaryUser() {
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            // The group first: once the user is no longer root, it may not change its group.
            switched_ = ::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0;
            if (!switched_)
                qFatal("cannot take the ids of nobody (%d)", Nobody);
        }
#endif
    }
    ~OrdinaryUser() {
#ifdef Q_OS_UNIX
        if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0))
            qFatal("cannot take root's ids back");
#endif
    }
    // Whether the test runs with root's rights, which read and write what nobody else may.
    static bool rootRuns() {
#ifdef Q_OS_UNIX
        return ::geteuid() == 0;
#else
        return false;
#endif
    }

    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    static constexpr int Nobody = 65534;
    bool switched_ = false;
};
