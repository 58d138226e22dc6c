// The committed skin images are what quorvel-skin-gen draws today, at both sizes: a change to the
// drawing code that is not followed by redrawn images (or an image touched by hand) fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/Fixture.h"

namespace {

std::set<std::string> JpegNames(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".jpg")
            names.insert(entry.path().filename().string());
    return names;
}

std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SkinGenerator, DrawsTheCommittedImagesByteForByte)
{
    testsupport::TempDir dir;
    const testsupport::ToolRun run = testsupport::RunTool(QUORVEL_SKIN_GEN, {dir.path()});
    ASSERT_EQ(run.exitCode, 0) << run.output();

    const std::filesystem::path committed = std::filesystem::path(QUORVEL_SOURCE_DIR) / "res" / "skin";
    const std::set<std::string> drawn = JpegNames(dir.path());
    EXPECT_EQ(drawn, JpegNames(committed));
    for (const char* name : {"130.jpg", "130@2x.jpg", "131.jpg", "131@2x.jpg", "152@2x.jpg"})
        EXPECT_EQ(drawn.count(name), 1u) << name;  // both sizes, not only whatever was committed
    for (const std::string& name : drawn) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Bytes(committed / name) == Bytes(std::filesystem::path(dir.path()) / name))
            << "res/skin/" << name << " is not what quorvel-skin-gen draws: redraw the skin";
    }
}
