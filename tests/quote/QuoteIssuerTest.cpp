// The issuer (我方信息): kept and read back with copies of its images, refused images leave it as
// it was, and a damaged file is put aside with the user told.
#include "quote/QuoteIssuer.h"

#include "tests/support/Fixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quote;

TEST(QuoteIssuer, IsKeptWithCopiesOfItsImagesAndReadBack)
{
    testsupport::TempDir dir;
    const std::string folder = dir.File("data");
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    ASSERT_TRUE(logo.save(QString::fromStdString(dir.File("logo.png")), "PNG"));
    QuoteIssuer issuer;
    issuer.strName = "温州奥斯特阀门有限公司";
    issuer.strTaxId = "91330300MA2XXXXXX";
    issuer.strLogo = dir.File("logo.png");
    std::string error, notice;
    ASSERT_TRUE(SaveIssuer(folder, issuer, error)) << error;
    std::filesystem::remove(dir.File("logo.png"));  // the kept copy does not need the original

    QuoteIssuer read;
    ASSERT_TRUE(LoadIssuer(folder, read, error, notice)) << error;
    EXPECT_EQ(notice, "");
    EXPECT_EQ(read.strName, issuer.strName);
    EXPECT_EQ(read.strTaxId, issuer.strTaxId);
    EXPECT_EQ(read.strLogo, folder + "/issuer-logo.png");
    EXPECT_FALSE(QImage(QString::fromStdString(read.strLogo)).isNull());
    ASSERT_TRUE(SaveIssuer(folder, read, error)) << error;  // saved again with its kept copy

    // Not a PNG, or missing: refused, the kept issuer unchanged.
    read.strStamp = testsupport::WriteTextFile(dir.path(), "stamp.png", "not an image");
    EXPECT_FALSE(SaveIssuer(folder, read, error));
    EXPECT_NE(error.find("不是 PNG 图片"), std::string::npos) << error;
    read.strStamp = dir.File("none.png");
    EXPECT_FALSE(SaveIssuer(folder, read, error));
    QuoteIssuer again;
    ASSERT_TRUE(LoadIssuer(folder, again, error, notice));
    EXPECT_EQ(again.strStamp, "");
    EXPECT_EQ(again.strName, issuer.strName);
}

TEST(QuoteIssuer, ADamagedFileIsPutAsideAndTheIssuerStartsEmpty)
{
    testsupport::TempDir dir;
    QuoteIssuer issuer;
    std::string error, notice;
    ASSERT_TRUE(LoadIssuer(dir.path(), issuer, error, notice));  // none kept yet
    EXPECT_TRUE(issuer.Empty());
    for (const char* bad : {"{\"format\": \"quorvel-issuer\"", "[]",
                            R"({"format": "quorvel-issuer", "version": 1, "logo": "../../etc/passwd"})",
                            R"({"format": "quorvel-issuer", "version": 1, "name": 7})"}) {
        testsupport::WriteTextFile(dir.path(), kIssuerFile, bad);
        notice.clear();
        issuer.strName = "left over";
        ASSERT_TRUE(LoadIssuer(dir.path(), issuer, error, notice)) << error;
        EXPECT_TRUE(issuer.Empty()) << bad;
        EXPECT_NE(notice.find("已损坏"), std::string::npos) << bad;
        EXPECT_FALSE(std::filesystem::exists(dir.File(kIssuerFile))) << bad;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string(kIssuerFile) + ".damaged-4")));
}
