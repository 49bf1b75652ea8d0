// Runs GoogleTest inside a Qt application, so tests have a real event loop.
#include <gtest/gtest.h>

#ifdef FERRILY_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv) {
    // Test discovery runs the binaries at build time, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the program keeps in its data folder (interrupted sends) stays within this run.
    QTemporaryDir data;
    if (data.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Ferrily"));
    TestApplication::setApplicationName(QStringLiteral("Ferrily"));
    return RUN_ALL_TESTS();
}
