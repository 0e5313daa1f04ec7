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

#include "support/TestFonts.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "UTC", 0);
    // The tests and the programs they start read and write in one known locale, whatever the machine's: a test
    // that needs another names it itself.
    for (const char* name :
        { "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LANGUAGE" })
        ::unsetenv(name);
    ::setenv("LANG", "C.UTF-8", 1);
    // Fixture files under tests/data (ctest's ENVIRONMENT keeps only the first of its variables).
    ::setenv("HALVEX_TEST_DATA", HALVEX_TEST_DATA_DIR, 0);
#ifdef HALVEX_AUDIO_MODULE
    // The test program is not the application module, beside which the audio module is looked for.
    halvex::AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE);
#endif
    // Text is measured in one named face, never in whatever the machine's default happens to be.
    const halvex::test::PinnedFont font;
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
