// The sample of the README's run command as a new user meets it: the program opens it, shows it
// and is closed again without an edit; nothing in it changed, so no question to save comes and the
// file stays as the generator wrote it.

#include "ProgramWindow.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

namespace {

class SampleOpenTest : public apptest::ProgramWindowTest {
protected:
    // The sample for today, made as the run command makes it.
    void writePortfolio() override {
        file = path("sample.cvr");
        apptest::RunOptions generator;
        generator.environment = apptest::isolatedEnvironment(path("generator"));
        const apptest::RunResult made = apptest::runProgram(
            CORVANA_MAKE_SAMPLE, {std::string(CORVANA_EXAMPLES_DIR) + "/pages", file.string()}, generator);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
};

TEST_F(SampleOpenTest, AFreshSampleIsOpenedAndClosedWithoutAChangeOrAQuestion) {
    const std::string written = testsupport::readFile(file);
    start();
    settle(); // the views' refresh after the open, which reads the investment totals
    EXPECT_FALSE(doc->IsModified());
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(services->boxes->texts().empty()) << services->boxes->texts().front();
    EXPECT_TRUE(testsupport::readFile(file) == written) << "the sample was saved anew";
}

} // namespace
