// The editor as a mail body: a recording mail stands in for the outside module's; pictures become
// related attachments in their web form, numbered by the pictures attached, and the HTML body
// refers to them by content id. The stored document fixtures give their reviewed golden bodies
// and texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../../rtl/KernelDouble.h"
#include "../../../support/GoldenBytes.h"
#include "../../../support/ImageBytes.h"
#include "../../../support/TestPaths.h"
#include "modules/pagora/editor/document_core.h"
#include "modules/pagora/model/dd_items.h"
#include "modules/pagora/model/dd_text.h"
#include "modules/pagora/rt/RtTextWriter.h"

namespace pagora {
namespace {

using kiv::ComPtr;

// Records what the editor puts into the mail, in order.
class TRecordingMail : public kiv::IMailMessageSmtp {
public:
    struct TAttachment {
        // A copy, so the bytes can be compared after the caller's buffer is gone.
        std::vector<uint8_t> bytes;
        std::string fileName, contentId, contentType;
    };

    kiv::HRESULT QueryInterface(const kiv::GUID& iid, void** out) noexcept override {
        // Answers for the mail interface and for IUnknown, both with the same pointer; other ids
        // get null and E_NOINTERFACE.
        if (iid == kiv::IMailMessageSmtp::IID || iid == kiv::IUnknown::IID) {
            *out = static_cast<kiv::IMailMessageSmtp*>(this);
            return kiv::S_OK;
        }
        *out = nullptr;
        return kiv::E_NOINTERFACE;
    }
    // The count is constant because the tests keep the mail on the stack: a Release must never
    // delete it.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }

    void SetBody(const std::string& text, bool isHtml) override {
        // The calls list keeps the order across both methods, which the body and the attachments
        // alone could not show.
        calls.push_back("body");
        body = text;
        html = isHtml;
    }
    void AddRelatedAttachment(const std::vector<uint8_t>& bytes, const std::string& fileName,
                              const std::string& contentId, const std::string& contentType) override {
        // With the file name in the entry, one comparison of calls checks order, numbering and
        // extensions together.
        calls.push_back("attachment " + fileName);
        attachments.push_back({bytes, fileName, contentId, contentType});
    }

    std::vector<std::string> calls;
    std::vector<TAttachment> attachments;
    std::string body;
    // Starts false, so a true value can only come from a SetBody call that asked for HTML.
    bool html = false;
};

class Mail : public testing::Test {
protected:
    void SetUp() override {
        // The kernel comes first, then the core is given the item list of its own document, the
        // same list that AddText and AddPicture fill.
        core.Init(kernel.Get());
        core.SetDocument(&core.Document().Items());
    }
    void AddText(const std::string& text) {
        auto item = std::make_unique<TDocumentTextItem>(&core.Document().Items());
        item->SetText(text);
        // The list takes over the item, so it must be fully set up before this call.
        core.Document().Items().AddItem(std::move(item));
    }
    void AddPicture(const std::vector<uint8_t>& bytes) {
        auto item = std::make_unique<TDocumentPictureItem>(core.Document().Items());
        // The picture item gets the kernel and its document before it is given any bytes to load.
        item->Init(kernel.Get(), &core.Document());
        item->LoadFromBytes(bytes);
        item->SameAsPrev = true;
        core.Document().Items().AddItem(std::move(item));
    }

    // Members are built in this order and destroyed in reverse: the application exists before the
    // core, and the kernel outlives the core that was initialised with it.
    QApplication& app = kiv::testing::App();
    ComPtr<kiv::test::TKernelDouble> kernel{new kiv::test::TKernelDouble};
    TDocumentCore core;
};

TEST_F(Mail, APngAJpegABmpAndAnIconBecomeAttachmentsTheBodyRefersTo) {
    // The sides 5, 7 and 8 and the colours differ, so a decoded attachment shows which picture it
    // came from.
    const QImage square = kiv::test::Square(5, 0xFF3366CC);
    const std::vector<uint8_t> png = kiv::test::PngBytes(square);
    const std::vector<uint8_t> jpeg = kiv::test::EncodedImage(square, "JPEG");
    const std::vector<uint8_t> bmp = kiv::test::BmpBytes(kiv::test::Square(7, 0xFF00FF00));
    core.SetTitle("Письмо <вложения>");
    AddText("до");
    AddPicture(png);
    AddPicture({'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'});  // the placeholder: no format, no attachment
    AddPicture(jpeg);
    AddPicture(bmp);
    // An icon stays an icon in the document: it is the one converted here.
    AddPicture(kiv::test::IcoBytes({kiv::test::Square(8, 0xFFFF0000)}));

    TRecordingMail mail;
    ComPtr<kiv::IMailProvider> provider;
    // Asks for the provider by interface id, as a caller that knows only the interface would;
    // ASSERT, because the pointer is used on the next line.
    ASSERT_EQ(core.QueryInterface(kiv::IMailProvider::IID, reinterpret_cast<void**>(provider.Put())), kiv::S_OK);
    provider->FillMailMessage(&mail);

    // Five pictures give four attachments. The placeholder takes no number, so the JPEG after it
    // is img1, not img2, and the body comes last, once all the ids are given out.
    EXPECT_EQ(mail.calls, (std::vector<std::string>{"attachment img0.png", "attachment img1.jpg",
                                                    "attachment img2.png", "attachment img3.png", "body"}));
    // Must stop the test on a mismatch, as the loops below index four attachments.
    ASSERT_EQ(mail.attachments.size(), 4u);
    const struct {
        const char *id, *type;
    } expected[] = {{"0", "image/png"}, {"1", "image/jpg"}, {"2", "image/png"}, {"3", "image/png"}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mail.attachments[i].contentId, expected[i].id);
        EXPECT_EQ(mail.attachments[i].contentType, expected[i].type);
    }
    // PNG and JPEG go out byte for byte as they were loaded, without being encoded again.
    EXPECT_EQ(mail.attachments[0].bytes, png);
    EXPECT_EQ(mail.attachments[1].bytes, jpeg);
    // The bitmap and the icon come as PNG bytes of the same pictures.
    const struct {
        size_t index;
        int side;
        QRgb colour;
    } converted[] = {{2, 7, 0x00FF00u}, {3, 8, 0xFF0000u}};
    for (const auto& c : converted) {
        SCOPED_TRACE(c.index);
        const std::vector<uint8_t>& bytes = mail.attachments[c.index].bytes;
        // A PNG signature is eight bytes long; the check also makes the two reads below valid.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes[0], 0x89);
        EXPECT_EQ(bytes[1], 'P');
        // Naming the format makes the decoding fail on anything but a PNG, and the size check
        // would then see an empty image.
        const QImage decoded = QImage::fromData(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), "PNG");
        EXPECT_EQ(decoded.size(), QSize(c.side, c.side));
        // The mask drops the alpha byte, so 0xFF00FF00 from the source compares as 0x00FF00.
        EXPECT_EQ(decoded.pixel(c.side / 2, c.side / 2) & 0xFFFFFF, c.colour);
    }

    EXPECT_TRUE(mail.html);
    const std::string& body = mail.body;
    // The title's angle brackets must be escaped, or they would read as a tag.
    EXPECT_NE(body.find("<title>Письмо &lt;вложения&gt;</title>"), std::string::npos);
    // Each search starts where the last one matched, so the references must stand in the order of
    // the pictures, not merely be present.
    size_t at = 0;
    for (const char* cid : {"src=\"cid:0\"", "src=\"cid:1\"", "src=\"cid:2\"", "src=\"cid:3\""}) {
        const size_t found = body.find(cid, at);
        EXPECT_NE(found, std::string::npos) << cid << " after " << at;
        at = found;
    }
    // Ids run from 0 to 3, so the placeholder has left no reference to a fifth picture.
    EXPECT_EQ(body.find("cid:4"), std::string::npos);
}

TEST_F(Mail, TheStoredFixturesGiveTheirGoldenBodiesAndTexts) {
    for (const char* name : {"rich", "tables", "pictures"}) {
        SCOPED_TRACE(name);
        QFile file(QString::fromStdString(kivtest::FixturesDir() + "/pagora/" + name + ".bin"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        core.LoadRawData(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(bytes.size())),
                         TDocumentCodePage::UTF8, true);
        // Guards the comparisons below against a fixture that loaded as an empty document.
        ASSERT_GT(core.Document().Items().ItemCount(), 0u);
        // The title goes into the HTML, so it is set to a fixed name for each fixture to keep the
        // golden body stable.
        core.SetTitle(name);
        // A new mail for each fixture, so its attachments count from 0 again and none are left
        // from the one before.
        TRecordingMail mail;
        core.FillMailMessage(&mail);
        // Compared as bytes, so a change in encoding or line ends counts as a difference too.
        EXPECT_TRUE(kiv::test::MatchesGoldenBytes(std::vector<uint8_t>(mail.body.begin(), mail.body.end()),
                                                  QString("pagora/html/%1.html").arg(name)));
        // No attachment may go unused by the body; the closing quote in the pattern keeps cid:1
        // from matching cid:10.
        for (size_t i = 0; i < mail.attachments.size(); ++i)
            EXPECT_NE(mail.body.find("src=\"cid:" + std::to_string(i) + "\""), std::string::npos);
        // The plain text is written straight from the loaded items, not derived from the HTML
        // body.
        const std::string text = rt::WriteText(core.Document().Items(), rt::kRtTextLineWidth);
        EXPECT_TRUE(kiv::test::MatchesGoldenBytes(std::vector<uint8_t>(text.begin(), text.end()),
                                                  QString("pagora/text/%1.txt").arg(name)));
    }
}

}  // namespace
}  // namespace pagora
