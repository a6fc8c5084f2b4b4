// Saving beside the target and renaming over it: a write that a full disk cuts short fails, and
// the previous file stays whole -- whether the bytes went in one write or in many small ones that
// wait in a buffer until the end.
#include "platform/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class AtomicFileWriterTest : public testsupport::TempDirTest {};

TEST_F(AtomicFileWriterTest, AWriteCutShortByAFullDiskFailsAndKeepsThePreviousFile) {
    const struct {
        const char* what;
        std::size_t pieces;
        std::size_t pieceSize;
    } cases[] = {
        {"one small write", 1, 900},
        {"many small writes", 300, 3},
        {"one large write", 1, 200000},
    };
    const std::filesystem::path target = path("data/portfolio.cvr");
    const std::string previous(500, 'p');
    testsupport::writeFile(target, previous);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const testsupport::FileSizeLimit full(previous.size() + 100);
            ASSERT_TRUE(full.active());
            AtomicFileWriter writer(target);
            ASSERT_TRUE(writer.open());
            bool written = true;
            for (std::size_t i = 0; i < c.pieces && written; ++i)
                written = writer.write(std::string(c.pieceSize, static_cast<char>('a' + i % 26)));
            EXPECT_FALSE(written && writer.commit());
            EXPECT_NE(writer.errorText().find("File too large"), std::string::npos) << writer.errorText();
        }
        EXPECT_EQ(testsupport::readFile(target), previous);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
            ++files;
        EXPECT_EQ(files, 1); // no temporary file left
    }
    // With room, the same writes go through.
    std::string error;
    EXPECT_TRUE(writeFileAtomically(target, std::string(900, 'n'), &error)) << error;
    EXPECT_EQ(testsupport::readFile(target), std::string(900, 'n'));
}

} // namespace
