// Pictures decoded without keeping the window waiting: a small one at once,
// a large one on a worker thread with its result handed back on the asking
// object's thread, and nothing handed to an object that has gone.
#include "platform/picture/PictureCodec.h"
#include "platform/picture/PictureLoader.h"
#include "tests/support/ManyScanJpeg.h"
#include "tests/support/PictureBytes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>

namespace kavro {
namespace {

// Just over what decodes at once.
constexpr int kLargeWidth = 1100, kLargeHeight = 1000;
// 1100 * 1000 = 1,100,000 pixels, computed in int64_t, so both large cases are sure to take the
// worker path.
static_assert(int64_t(kLargeWidth) * kLargeHeight > picturelimit::kQuickPixels);

TEST(PictureLoader, ASmallPictureDecodesAtOnceALargeOneOnAWorker)
{
    QObject receiver;
    // atOnce says whether the call returns the result itself. A picture refused by its header is
    // also answered at once, without a worker.
    struct Case {
        const char* name;
        QByteArray data;
        bool atOnce;
        TPictureRefusal refusal;
        QSize size;
    } cases[] = {
        {"small", SaveJpeg(test::Solid(300, 200, qRgb(10, 20, 30)), 90), true, TPictureRefusal::None, {300, 200}},
        {"refused by its header", QByteArray("\xFF\xD8\xFFjunk"), true, TPictureRefusal::Unreadable, {}},
        {"large", SaveJpeg(test::Solid(kLargeWidth, kLargeHeight, qRgb(10, 20, 30)), 90), false,
         TPictureRefusal::None, {kLargeWidth, kLargeHeight}},
        {"large, of too many passes", test::ManyScanJpeg(kLargeWidth, kLargeHeight, 2000), false,
         TPictureRefusal::TooManyPasses, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TDecodedPicture> later;
        QThread* thread = nullptr;
        TPictureHeader header;
        std::optional<TDecodedPicture> decoded =
            DecodePictureSoon(&receiver, c.data, header, [&](const TDecodedPicture& result) {
                later = result;
                thread = QThread::currentThread();
            });
        // A value means the callback is not used. No value means the decode went to a worker, and
        // the header was still filled in before the call returned.
        ASSERT_EQ(decoded.has_value(), c.atOnce);
        if (!c.atOnce) {
            EXPECT_EQ(header.Size, QSize(kLargeWidth, kLargeHeight));
            EXPECT_FALSE(later) << "handed back through the event loop only";
            // qWaitFor runs the event loop for up to 20 seconds. The result can only arrive as an
            // event delivered to the receiver, whose thread here is the test thread.
            ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); }, 20000));
            EXPECT_EQ(thread, receiver.thread());
        }
        // Either way the refusal and the picture arrive together; a refused picture carries a null
        // image, compared here as an empty size.
        const TDecodedPicture& result = c.atOnce ? *decoded : *later;
        EXPECT_EQ(result.Refusal, c.refusal);
        EXPECT_EQ(result.Picture.isNull() ? QSize() : result.Picture.size(), c.size);
    }
}

TEST(PictureLoader, NothingIsHandedToAnObjectThatHasGone)
{
    // The receiver is heap-allocated so it can be deleted while its decode is still running.
    auto* receiver = new QObject;
    bool called = false;
    TPictureHeader header;
    const QByteArray large = SaveJpeg(test::Solid(kLargeWidth, kLargeHeight, qRgb(1, 2, 3)), 90);
    EXPECT_FALSE(DecodePictureSoon(receiver, large, header, [&](const TDecodedPicture&) { called = true; }));
    delete receiver;
    // Waiting for the pool and then flushing posted events gives any queued hand-back every chance
    // to run before the check.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace kavro
