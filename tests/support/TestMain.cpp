#include <QCoreApplication>

#include <gtest/gtest.h>

// The main of every test without widgets: an event loop, no display and no Gui module.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
