// The main of a GoogleTest binary whose code delivers through Qt's event
// loop (the serial component, the transfer session): the tests need a Qt
// application object on the main thread.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
