/*
 * Sorts the system's reasons for a refused open or a lost line into PortProblem values and words
 * each one in Polish. Most messages have a first line saying what happened and a second saying
 * what the operator can do. problemFromErrno and lineLossProblem do the sorting, and cause picks
 * the text, naming who holds the port or the stale lock. openFailureMessage and lineLostMessage
 * put the port's name in front of it.
 */
#include "link/portproblem.h"

#include <cerrno>

// Any number not listed, 0 included, falls to OtherRefusal, whose message is the system's own
// text.
PortProblem problemFromErrno(int error) {
    switch (error) {
    case EBUSY:
        return PortProblem::Busy;
    case EACCES:
    case EPERM:
        return PortProblem::NoPermission;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortProblem::Missing;
    case ENOTTY:
        return PortProblem::NotSerial;
    default:
        return PortProblem::OtherRefusal;
    }
}

// A pseudo-terminal is judged first, so deviceStillThere is not looked at for one.
PortProblem lineLossProblem(bool pseudoTerminal, bool deviceStillThere) {
    if (pseudoTerminal)
        return PortProblem::FarEndClosed;
    return deviceStillThere ? PortProblem::LineBroken : PortProblem::Removed;
}

namespace {
QString busyCause(const PortHolder& holder) {
    // A pid of 0 or below means the holder is unknown, so the message names no program.
    if (holder.pid <= 0)
        return QStringLiteral("używa go inny program.\nZamknij program, który korzysta z tego portu "
                              "(terminal, drugą kopię konsoli), i naciśnij START ponownie.");
    // Example: pid 4242 with no program name gives "inny program (PID 4242)".
    const QString who =
        holder.program.isEmpty()
            ? QStringLiteral("inny program (PID %1)").arg(holder.pid)
            : QStringLiteral("program %1 (PID %2)").arg(holder.program, QString::number(holder.pid));
    return QStringLiteral("używa go %1.\nZamknij ten program i naciśnij START ponownie.").arg(who);
}

// "program czasomir (PID 4242)", "program (PID 4242)", or "program" when nothing is known.
QString programWords(const PortHolder& holder) {
    QString words = QStringLiteral("program");
    if (!holder.program.isEmpty())
        words += QLatin1Char(' ') + holder.program;
    if (holder.pid > 0)
        words += QStringLiteral(" (PID %1)").arg(holder.pid);
    return words;
}

// What happened, and on a second line what the operator can do about it.
QString cause(PortProblem problem, const OpenRefusal& refusal = {}) {
    // Only Busy, StaleLock and StaleVirtualPort read the holder and the lock file; the other
    // problems ignore the refusal apart from OtherRefusal's system text.
    switch (problem) {
    case PortProblem::Busy:
        return busyCause(refusal.holder);
    case PortProblem::StaleLock:
        // %1 appears twice, and arg fills both places with the lock file's path.
        return QStringLiteral("port blokuje plik %1, pozostawiony przez %2, który już nie działa.\n"
                              "Nikt nie używa portu: usuń ten plik (sudo rm %1) i naciśnij START ponownie.")
            .arg(refusal.lockFile, programWords(refusal.holder));
    case PortProblem::StaleVirtualPort:
        return QStringLiteral("to nieaktualny port wirtualny: %1, który go utworzył, już nie działa.\n"
                              "Uruchom symulator ponownie i wybierz port z listy (COM? → Odświerz).")
            .arg(programWords(refusal.holder));
    case PortProblem::NoPermission:
        return QStringLiteral("brak uprawnień do urządzenia.\nDodaj użytkownika do grupy dialout "
                              "(sudo usermod -aG dialout $USER) i zaloguj się ponownie.");
    case PortProblem::Missing:
        return QStringLiteral("nie ma takiego urządzenia.\nPodłącz adapter i wybierz port z listy "
                              "(COM? → Odświerz).");
    case PortProblem::NotSerial:
        return QStringLiteral("to urządzenie nie jest portem szeregowym.");
    case PortProblem::OtherRefusal:
        // The cause is exactly systemText here, so an empty one leaves the message ending after
        // the colon.
        return refusal.systemText;
    case PortProblem::FarEndClosed:
        return QStringLiteral("druga strona się rozłączyła (zakończył się program po drugiej stronie "
                              "portu wirtualnego).\nUruchom go ponownie i naciśnij START.");
    case PortProblem::Removed:
        return QStringLiteral("urządzenie zostało odłączone od komputera.\nPodłącz adapter ponownie i "
                              "naciśnij START.");
    case PortProblem::LineBroken:
        return QStringLiteral("linia została zerwana.\nSprawdź adapter i przewody, potem naciśnij START.");
    case PortProblem::Stalled:
        return QStringLiteral("port przestał przyjmować dane (zawieszony adapter lub wstrzymana "
                              "transmisja).\nOdłącz i podłącz adapter, potem naciśnij START.");
    }
    // Reached only for a value outside the named problems.
    return refusal.systemText;
}
} // namespace

QString openFailureMessage(const QString& port, const OpenRefusal& refusal) {
    // The two-string arg fills %1 and %2 in one pass, so a '%' inside the port name or the cause
    // is not taken as a placeholder.
    return QStringLiteral("Nie można otworzyć portu %1: %2").arg(port, cause(refusal.problem, refusal));
}

QString lineLostMessage(const QString& port, PortProblem problem) {
    // cause gets an empty refusal, so only problems that need no holder or lock file give full
    // words here; OtherRefusal would give an empty cause.
    return QStringLiteral("Utracono połączenie z portem %1: %2").arg(port, cause(problem));
}
