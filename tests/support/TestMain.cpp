// Test entry: a Qt application object exists for every test, so QObject
// services and timers work; widget tests run on the offscreen platform.
#include <gtest/gtest.h>

#ifdef HALVEX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#ifdef HALVEX_AUDIO_MODULE
#include "Halvex/Platform/Audio/AudioCodecs.h"
#endif

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "UTC", 0);
    // Fixture files under tests/data (ctest's ENVIRONMENT keeps only the first of its variables).
    ::setenv("HALVEX_TEST_DATA", HALVEX_TEST_DATA_DIR, 0);
#ifdef HALVEX_AUDIO_MODULE
    // The test program is not the application module, beside which the audio module is looked for.
    halvex::AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE);
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
