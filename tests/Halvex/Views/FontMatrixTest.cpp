// The texts that must fit their places are laid out in each common desktop face, not only in the one the test
// runs use. A process reads its fonts once, so each face gets a run of the test program of its own.
#include "support/Processes.h"
#include "support/TestFonts.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace halvex;

namespace {

// The tests that lay text out in the face under test and check that it fits.
const char* const textsThatMustFit
    = "ClipsViewsTest.ThePeekHintIsNeverCutAtTheStripsSize:OnboardingViewTest.EveryTextFitsItsPage";

} // namespace

TEST(FontMatrix, TextsFitInEveryCommonDesktopFace)
{
    for (const char* face : test::commonDesktopFonts) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVEX_TEST_FONT"), QString::fromUtf8(face));
        const test::RunResult run = test::run(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=") + QString::fromLatin1(textsThatMustFit) }, env, 120'000);
        EXPECT_TRUE(run.succeeded()) << face << ":\n" << run.output.constData() << run.errors.constData();
        // Both tests ran: a filter that matches nothing passes too.
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 2 tests.")) << face;
    }
}
