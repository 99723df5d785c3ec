/*
 * Each of the two macros expands to a whole main, which builds the QApplication, runs one test
 * class through QTest::qExec and returns its result, so a failed test gives a non-zero exit
 * status. They differ in the default QLocale alone. A binary can expand just one of them, and
 * once, since each defines main.
 */
#pragma once

// The main of a Qt Test binary with windows: config and data folders of
// the process's own, the application named as the program is (the plain
// boxes' caption), and the C locale for numbers, whatever the machine's.

#include "process_config_home.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

// The order of the locals matters. home comes before the QApplication and, as locals are destroyed
// in reverse, outlives both it and the test object. The test comes after the application because
// widgets need one, and after setDefault so that QLocale objects made in its constructor already
// use the C locale.
#define SEKVOR_WINDOW_TEST_MAIN(TestClass)                                                                             \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        sekvor::test::ProcessConfigHome home;                                                                          \
        QApplication app(argc, argv);                                                                                  \
        QCoreApplication::setApplicationName(QStringLiteral("sekvor"));                                                \
        QLocale::setDefault(QLocale::c());                                                                             \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// For tests of what the user's own locale does: numbers through a default QLocale follow the
// environment, so 10.5 may be written "10,5".
#define SEKVOR_WINDOW_TEST_MAIN_LOCALE(TestClass)                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        sekvor::test::ProcessConfigHome home;                                                                          \
        QApplication app(argc, argv);                                                                                  \
        QCoreApplication::setApplicationName(QStringLiteral("sekvor"));                                                \
        QLocale::setDefault(QLocale::system());                                                                        \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
