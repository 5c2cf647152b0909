// Real mail nobody on this project wrote (tests/fixtures/mail: a responsive-email framework's
// templates and test pages, styled and inlined, and a transactional-mail generator's themes),
// each drawn in both themes with its images held back and loaded, against what a browser
// measured of the same HTML at the same width (browser.json, made by the tools beside it).

#include "features/message/body/html_mail_body.h"
#include "features/message/body/html_prepass.h"
#include "features/message/body/link_texts.h"
#include "features/message/link_safety.h"
#include "core/theme/quillpost_theme.h"
#include "fakeserver/fake_server.h"
#include "helpers/await.h"
#include "helpers/screenshot.h"
#include "platform/ui/theme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <iostream>

namespace qp::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// The texts of runs in reading order, those that touch on one line joined as one word (a
// link's last word and the full stop after it are two runs).
template <typename Run>
QString joinedByLine(QList<Run> runs) {
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    const int ya = qRound(a.rect.center().y() / 4), yb = qRound(b.rect.center().y() / 4);
    return ya != yb ? ya < yb : a.rect.left() < b.rect.left();
  });
  QString joined;
  for (qsizetype i = 0; i < runs.size(); ++i) {
    const bool touches = i > 0 && std::abs(runs[i].rect.center().y() - runs[i - 1].rect.center().y()) < 4 &&
                         std::abs(runs[i].rect.left() - runs[i - 1].rect.right()) < 1.5;
    joined += (touches ? QString() : u" "_s) + runs[i].text;
  }
  return joined;
}

const QString kCorpus = QStringLiteral(QP_FIXTURES_DIR "/mail/");

// The floor of a readable text: the lightest text a sender of the corpus chose (a framework's
// #cacaca footer on white) is 1.6:1 in the browser too, while text lost on what lies under it
// (white on white, black on a gradient drawn black) is under 1.3:1.
constexpr double kReadable = 1.5;
// The document's height may differ from the browser's by this factor either way: placeholders
// of held-back images are 64 to 160 px where the browser draws a broken image of its declared
// size (or none), and fonts differ (DejaVu here, the browser's own there).
constexpr double kHeightBand = 1.5;
// A reading pane wider than the usual, where engine rounding once drew a bar under mails that fit.
constexpr int kWidePane = 692;

struct Measured {
  int width = 0;   // of the pane the browser laid out in
  int height = 0;  // of the document
  int contentWidth = 0;
  QStringList words;
  // Height and widest content at other widths of the pane (inside a page, the dark theme's or
  // a mail's own, which leaves the mail less room; a wider pane).
  struct At {
    int height = 0;
    int contentWidth = 0;
  };
  std::map<int, At> at;
};

const QJsonObject& browserData() {
  static const QJsonObject data = [] {
    QFile file(kCorpus + u"browser.json"_s);
    if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
  }();
  return data;
}

// Checks a mail fails for a known reason: {"mail": {"check": "why"}}.
const QJsonObject& knownFailures() {
  static const QJsonObject data = [] {
    QFile file(kCorpus + u"known-failures.json"_s);
    if (!file.open(QIODevice::ReadOnly)) return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
  }();
  return data;
}

Measured measured(const QString& mail) {
  const QJsonObject all = browserData();
  const QJsonObject m = all.value(u"mails"_s).toObject().value(mail).toObject();
  Measured out;
  out.width = all.value(u"width"_s).toInt();
  out.height = m.value(u"height"_s).toInt();
  out.contentWidth = m.value(u"width"_s).toInt();
  for (const auto& word : m.value(u"words"_s).toArray()) out.words.append(word.toString());
  out.at[out.width] = {out.height, out.contentWidth};
  const QJsonObject at = all.value(u"at"_s).toObject();
  for (auto it = at.begin(); it != at.end(); ++it) {
    const QJsonObject mine = it.value().toObject().value(mail).toObject();
    out.at[it.key().toInt()] = {mine.value(u"height"_s).toInt(), mine.value(u"width"_s).toInt()};
  }
  return out;
}

std::vector<std::string> corpusMails() {
  std::vector<std::string> out;
  for (const QString& name : browserData().value(u"mails"_s).toObject().keys())
    out.push_back(name.toStdString());
  return out;
}

QByteArray picture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0x66, 0x33, 0x99));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::string caseName(const std::string& mail) {
  std::string out = mail.substr(0, mail.rfind('.'));
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

class MailCorpus : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(browserData().isEmpty()) << "no browser.json in " << kCorpus.toStdString();
    ASSERT_TRUE(server.start());
    // Each remote image of the corpus from the fake server, as large as its address says
    // ("200x50") where it says.
    server.route("GET", u"/img/:n"_s, [this](FakeCall& call) {
      const QString address = sources.value(call.param(0).toInt());
      static const QRegularExpression size(u"(\\d{1,4})x(\\d{1,4})"_s);
      const auto match = size.match(address);
      const QSize wanted = match.hasMatch()
                               ? QSize(match.captured(1).toInt(), match.captured(2).toInt())
                               : QSize(120, 80);
      return FakeAnswer::raw(200, picture(wanted.boundedTo(QSize(1200, 1200))),
                             {{"Content-Type", "image/png"}});
    });
  }
  void TearDown() override { ui::setActiveTheme(QuillpostTheme::light()); }

  // The mail with every web address of an image pointing at the fake server (so that any
  // request is counted), and with its images held back as the server marks them.
  QString served(const QString& html, bool heldBack) {
    static const QRegularExpression web(u"(\\s(?:src|background)=)([\"'])(https?://[^\"']*)\\2"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    for (auto it = web.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      out += html.mid(at, m.capturedStart() - at);
      qsizetype index = sources.indexOf(m.captured(3));
      if (index < 0) {
        index = sources.size();
        sources.append(m.captured(3));
      }
      const QString local = server.serverUrl().toString() + u"/api/v1/img/"_s + QString::number(index);
      const bool image = m.captured(1).contains(u"src"_s, Qt::CaseInsensitive);
      out += (heldBack && image ? u" data-zn-blocked-src="_s : m.captured(1)) + m.captured(2) + local +
             m.captured(2);
      at = m.capturedEnd();
    }
    return out + html.mid(at);
  }

  int imageHits() const { return int(server.requestsTo("GET", u"/img/:n"_s).size()); }

  // A check that fails for a reason written down in known-failures.json is reported, not
  // failed. Failures are gathered per check and reported once, with the first few.
  void expect(bool ok, const QString& check, const std::string& detail) {
    if (ok) return;
    auto& [count, first] = failures[check];
    if (count++ < 4) first += (first.empty() ? "" : " | ") + detail;
  }
  void report(const QString& state) {
    const QJsonObject known = knownFailures().value(mail).toObject();
    for (auto it = failures.begin(); it != failures.end(); ++it) {
      const auto& [count, first] = it->second;
      if (known.contains(it->first)) {
        std::cout << "[ known    ] " << mail.toStdString() << ' ' << state.toStdString() << ' '
                  << it->first.toStdString() << ": " << known.value(it->first).toString().toStdString()
                  << '\n';
        continue;
      }
      ADD_FAILURE() << mail.toStdString() << ' ' << state.toStdString() << ' ' << it->first.toStdString() << " (" << count
                    << "x): " << first;
    }
    failures.clear();
  }

  std::map<QString, std::pair<int, std::string>> failures;
  FakeServer server;
  QStringList sources;
  QString mail;
};

TEST_P(MailCorpus, DrawsAsTheBrowserDoes) {
  mail = QString::fromStdString(GetParam());
  QFile file(kCorpus + mail);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString original = QString::fromUtf8(file.readAll());
  const Measured browser = measured(mail);
  ASSERT_GT(browser.width, 0);
  ASSERT_TRUE(browser.at.contains(browser.width - 2 * 16)) << "browser.json has no measures inside a page";
  ASSERT_TRUE(browser.at.contains(kWidePane)) << "browser.json has no measures at " << kWidePane;

  for (const bool dark : {false, true}) {
    for (const bool heldBack : {true, false}) {
      const QString state = (dark ? u"dark"_s : u"light"_s) + (heldBack ? u"-held"_s : u"-loaded"_s);
      SCOPED_TRACE(state.toStdString());
      ui::setActiveTheme(dark ? QuillpostTheme::dark() : QuillpostTheme::light());
      const int hitsBefore = imageHits();
      HtmlMailBody body(served(original, heldBack),
                        [](const QString&, const auto&) { return ready(true); }, heldBack);
      ASSERT_TRUE(body.isUsable());
      body.resize(browser.width, 600);
      body.show();
      ASSERT_TRUE(spinUntil([&] { return body.isComplete(); }));
      if (!heldBack) {
        // Loaded images change the layout: measure once each is decoded and laid out (its
        // reply ends before its picture is decoded).
        ASSERT_TRUE(spinUntil([&] { return body.imagesPending() == 0 && body.isComplete(); }));
      }
      body.resize(browser.width, body.sizeHint().height() > 0 ? body.sizeHint().height() : body.height());
      const QSize document = body.documentSize();
      const int pane = body.viewportWidth();

      // No request before "Load images"; after it, only the images, from the mail's server.
      if (heldBack) {
        expect(imageHits() == hitsBefore, u"no request before Load images"_s,
               std::to_string(imageHits() - hitsBefore) + " image requests");
      }
      // The engine asks only for the image slots; the body's loader fetches them.
      for (const QString& asked : body.requested())
        expect(asked.startsWith(u"qp-img:"_s), u"nothing else fetched"_s, asked.toStdString());

      // Every word the browser shows is laid out inside the pane and can be read.
      // Words of each run, and of the runs joined in their order: a link's last word and the
      // full stop after it are two runs.
      QSet<QString> drawnWords;
      QString joined;
      static const QRegularExpression blanks(u"\\s+"_s);
      const QRectF inside(0, 0, std::max(pane, document.width()) + 2 * 16, 1e9);
      for (const DrawnText& run : body.drawnTexts()) {
        const QString text = run.text.trimmed();
        if (text.isEmpty()) continue;
        expect(inside.contains(run.rect.center()), u"inside the pane"_s,
               text.toStdString() + " at " + std::to_string(run.rect.x()));
        const double c = textContrast(run.color, run.background);
        expect(c >= kReadable, u"readable"_s,
               "\"" + text.toStdString() + "\" " + run.color.name().toStdString() + " on " +
                   run.background.name().toStdString() + " at " + std::to_string(c));
        for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) drawnWords.insert(word.toLower());
      }
      // Runs that touch on one line make one word.
      joined += joinedByLine(body.drawnTexts());
      for (const QString& word : joined.split(blanks, Qt::SkipEmptyParts)) drawnWords.insert(word.toLower());
      QStringList missing;
      for (const QString& word : browser.words) {
        if (!drawnWords.contains(word.toLower())) missing.append(word);
      }
      expect(missing.isEmpty(), u"every word drawn"_s,
             std::to_string(missing.size()) + " of " + std::to_string(browser.words.size()) +
                 " missing, first: " + missing.mid(0, 8).join(u" | ").toStdString());

      // And what is drawn is what a reader is given to read: copied, selected, spoken.
      const QList<TextRun> shown = body.textRuns();
      const QString read = joinedByLine(shown);
      QSet<QString> readWords;
      for (const QString& word : read.split(blanks, Qt::SkipEmptyParts)) readWords.insert(word.toLower());
      for (const TextRun& run : std::as_const(shown))
        for (const QString& word : run.text.split(blanks, Qt::SkipEmptyParts)) readWords.insert(word.toLower());
      QStringList unread;
      for (const QString& word : browser.words) {
        if (drawnWords.contains(word.toLower()) && !readWords.contains(word.toLower())) unread.append(word);
      }
      expect(unread.isEmpty(), u"every drawn word read"_s,
             std::to_string(unread.size()) + " of " + std::to_string(browser.words.size()) +
                 " not read, first: " + unread.mid(0, 8).join(u" | ").toStdString());

      // As wide as the pane unless the mail itself is wider in the browser at the same width,
      // and never opened scrolled.
      const auto seen = browser.at.find(pane);
      expect(seen != browser.at.end(), u"measured at the pane's width"_s,
             "no browser measures at " + std::to_string(pane));
      const Measured::At inBrowser = seen != browser.at.end() ? seen->second : Measured::At{};
      const int browserHeight = inBrowser.height;
      if (inBrowser.contentWidth <= pane) {
        expect(document.width() <= pane + 1, u"no wider than the pane"_s,
               std::to_string(document.width()) + " in " + std::to_string(pane));
      }
      expect(!body.horizontalScrollBar() || body.horizontalScrollBar()->value() == 0,
             u"opens unscrolled"_s, "scrolled sideways");

      // About as tall as in the browser.
      const double ratio = double(document.height()) / std::max(1, browserHeight);
      expect(ratio <= kHeightBand && ratio >= 1 / kHeightBand, u"height"_s,
             std::to_string(document.height()) + " px, the browser " + std::to_string(browserHeight) +
                 " px");

      // No honest link raises "Check this link".
      const auto texts = linkTextsOf(body.prepared());
      for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QUrl url(it.key());
        if (url.scheme() != u"http" && url.scheme() != u"https") continue;
        const auto concerns = linkConcerns(url, it.value());
        expect(concerns.isEmpty(), u"honest links"_s,
               it.key().toStdString() + " shown as \"" + it.value().toStdString() + "\"");
      }

      report(state);
      if (dark == heldBack) {
        writeScreenshot(&body, u"corpus-"_s + QString::fromStdString(caseName(GetParam())) + u'-' + state);
      }
    }
  }
}

TEST_P(MailCorpus, FitsAWiderPaneWithoutASidewaysBar) {
  mail = QString::fromStdString(GetParam());
  QFile file(kCorpus + mail);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const Measured browser = measured(mail);
  ASSERT_TRUE(browser.at.contains(kWidePane)) << "browser.json has no measures at " << kWidePane;
  ui::setActiveTheme(QuillpostTheme::light());
  HtmlMailBody body(served(QString::fromUtf8(file.readAll()), true),
                    [](const QString&, const auto&) { return ready(true); }, true);
  ASSERT_TRUE(body.isUsable());
  body.resize(kWidePane, 600);
  body.show();
  ASSERT_TRUE(spinUntil([&] { return body.isComplete(); }));
  body.resize(kWidePane, body.sizeHint().height() > 0 ? body.sizeHint().height() : body.height());
  const int pane = body.viewportWidth();
  const Measured::At inBrowser = browser.at.at(kWidePane);
  // Inside a page the pane is narrower than the browser's: only a pane of the same width compares.
  if (pane != kWidePane || inBrowser.contentWidth > pane) GTEST_SKIP() << "the browser's own page is wider";
  const QSize document = body.documentSize();
  expect(document.width() <= pane + 1, u"no wider than the pane"_s,
         std::to_string(document.width()) + " in " + std::to_string(pane));
  expect(!body.horizontalScrollBar()->isVisible(), u"no sideways bar"_s,
         std::to_string(document.width()) + " in " + std::to_string(pane));
  report(u"light-held-"_s + QString::number(kWidePane));
}

INSTANTIATE_TEST_SUITE_P(Mails, MailCorpus, ::testing::ValuesIn(corpusMails()),
                         [](const auto& info) { return caseName(info.param); });

}  // namespace
}  // namespace qp::test
