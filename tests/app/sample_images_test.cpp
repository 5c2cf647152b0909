// The development server's sample mail holds its images back; "Load images" draws the chart the
// server serves itself.

#include "features/message/body/blocked_images_banner.h"
#include "features/message/body/message_body.h"
#include "features/message/message_view.h"
#include "features/message/thread_entry.h"
#include "helpers/ink.h"
#include "shell_fixture.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qp {
namespace {

class SampleImages : public test::ShellFixture {
 protected:
  MessageView* view() { return pane() ? qobject_cast<MessageView*>(pane()->content()) : nullptr; }
  msg::ThreadEntry* loadedEntry(const QString& id) {
    msg::ThreadEntry* entry = view() ? view()->entry(id) : nullptr;
    return entry && entry->content() && entry->content()->body() ? entry : nullptr;
  }
  // The first row on screen whose message holds its images back.
  QString shownWithImages() {
    for (const MessageSummary& m : inbox()) {
      const test::Json* stored = server.store().find(server.store().messages, m.id);
      const bool holdsBack = stored && (*stored)["remoteImagesBlocked"] == true;
      if (holdsBack && !listView()->rowRect(m.id).isEmpty()) return m.id;
    }
    return {};
  }
  // Whether the body shows the chart's bars: thousands of pixels of their colour (a loading
  // spinner in the theme's blue has a few dozen).
  static bool showsChart(QWidget* body) {
    const QImage shot = body->grab().toImage();
    int bars = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        bars += test::channelDistance(shot.pixelColor(x, y), QColor(0x4A, 0x6F, 0xA5)) < 16;
    return bars > 5000;
  }
};

TEST_F(SampleImages, LoadImagesDrawsTheChartOfTheDevelopmentServer) {
  // The failed send of the sample data would lay its banner over the top of the window.
  server.store().outbox = test::Json::array();
  startSignedIn(1400);
  ASSERT_TRUE(inboxLoaded());
  const QString id = shownWithImages();
  ASSERT_FALSE(id.isEmpty()) << "no row on screen holds images back";
  clickRow(id);

  BlockedImagesBanner* banner = nullptr;
  ASSERT_TRUE(test::spinUntil([&] {
    auto* entry = loadedEntry(id);
    banner = entry ? entry->content()->imagesBanner() : nullptr;
    return banner != nullptr;
  }));
  EXPECT_FALSE(showsChart(loadedEntry(id)->content()->body()));
  QTest::mouseClick(banner->loadButton(), Qt::LeftButton);

  ASSERT_TRUE(test::spinUntil([&] {
    auto* entry = loadedEntry(id);
    return entry && !entry->content()->imagesBanner() && !entry->content()->isLoadingImages() &&
           showsChart(entry->content()->body());
  })) << "the chart was never drawn";
  test::writeScreenshot(loadedEntry(id)->content()->body(), u"sample-images-loaded"_s);
}

}  // namespace
}  // namespace qp
