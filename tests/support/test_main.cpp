// Runs GoogleTest inside a Qt application, so tests have a real event loop.
#include <gtest/gtest.h>

#ifdef FERRILY_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv) {
    // Test discovery runs the binaries at build time, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Ferrily"));
    TestApplication::setApplicationName(QStringLiteral("Ferrily"));
    return RUN_ALL_TESTS();
}
