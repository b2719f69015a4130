#pragma once

#include <QRandomGenerator>
#include <QtGlobal>

// Random input for a test that can be replayed: the generator starts from a fixed seed, or from
// the one CZAS_TEST_SEED gives to try others, and the seed goes into the test's log. Make one in
// each test function (or row), so that running a function alone gives it the same input.
inline QRandomGenerator seededRandom() {
    bool given = false;
    const quint32 seed = qEnvironmentVariable("CZAS_TEST_SEED").toUInt(&given);
    const quint32 used = given ? seed : 20261217u;
    qInfo("random input from seed %u (CZAS_TEST_SEED=%u replays it)", used, used);
    return QRandomGenerator(used);
}
