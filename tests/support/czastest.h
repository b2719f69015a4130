#pragma once

#include "shell/application.h"

#include <QtTest>

// Like QTEST_MAIN, on the console's own application object, so that a failure a handler lets
// out reaches the failure handler as it does in the program.
#define CZAS_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char* argv[]) {                                                                       \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                             \
        CzasApplication app(argc, argv);                                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
