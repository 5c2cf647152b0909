/*
 * Fills a fake mail store with one demo user and with records that refer to each other by fixed
 * ids. fillSampleData takes the time once and passes it down, so the dates agree with one another.
 * Mail is built in a local list: messageAt makes the numbered messages, addCorpusMails appends
 * template mails when a folder is given, and joinThreads rewrites the later turns of
 * conversations. Only then are the raw sources written and the messages moved into the store.
 * Images and attachments go into the store's assets and files while the mails are still being
 * built.
 */
#include "sample_data.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace qp::devserver {

namespace {

using qp::test::FakeStore;
using qp::test::Json;

// Converts to UTC and keeps the milliseconds, so the results have one width and end in Z.
// joinThreads relies on this: it sorts these strings as plain text and gets them in time order.
std::string iso(const QDateTime& t) {
  return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

Json server(const std::string& host, int port, const char* security, const std::string& user) {
  return {{"host", host}, {"port", port}, {"security", security}, {"username", user}};
}

// The order and status arguments also decide other fields: only order 0 gets a signature and only
// the status "error" carries an error text, with null in the other cases.
Json account(const char* id, const char* provider, const std::string& email, const char* label,
             const char* color, int order, const char* status, const QDateTime& now) {
  // A domain of home.example gives the hosts imap.home.example and smtp.home.example. Without an
  // '@', find returns npos, adding one wraps to 0, and the whole string counts as the domain.
  const std::string domain = email.substr(email.find('@') + 1);
  return {{"id", id},
          {"provider", provider},
          {"email", email},
          {"displayName", "Ada Lovelace"},
          {"label", label},
          {"color", color},
          {"sortOrder", order},
          {"authType", std::string(provider) == "imap" ? "password" : "oauth2"},
          {"imap", server("imap." + domain, 993, "tls", email)},
          {"smtp", server("smtp." + domain, 465, "tls", email)},
          // The client writes the "-- " line above a signature itself.
          {"signature", order == 0 ? Json("Ada\nSent with Quillpost") : Json()},
          {"status", status},
          {"lastError", std::string(status) == "error" ? Json("IMAP login failed") : Json()},
          {"lastSyncedAt", iso(now.addSecs(-120))},
          {"syncProgress", nullptr},
          {"createdAt", iso(now.addDays(-400))}};
}

// Each row is a name and a mail address. messageAt draws a row by its index and fillSampleData
// turns each row into a contact, so adding or moving rows changes the correspondents of the
// generated mail.
const char* const kPeople[][2] = {
    {"Grace Hopper", "grace@navy.example"},     {"Alan Turing", "alan@bletchley.example"},
    {"Katherine Johnson", "kj@nasa.example"},   {"Linus Torvalds", "linus@kernel.example"},
    {"Margaret Hamilton", "mh@apollo.example"}, {"Edsger Dijkstra", "ewd@tue.example"},
    {"Barbara Liskov", "liskov@mit.example"},   {"Donald Knuth", "knuth@stanford.example"},
    {"Hedy Lamarr", "hedy@radio.example"},      {"Ken Thompson", "ken@bell.example"},
    {"Billing Team", "billing@shop.example"},   {"Newsletter", "news@weekly.example"},
};

// Message i takes entry i % 15. The length is a multiple of 3, the number of accounts, and has to
// stay one: the turns of a conversation lie 15 messages apart and would otherwise land in
// different accounts.
const char* const kSubjects[] = {
    "Quarterly report draft",  "Lunch on Thursday?",
    "Your invoice #{n}",       "Re: Build is green again",
    "Conference travel plans", "Weekly digest",
    "Photos from the weekend", "Action needed: renew domain",
    "Code review for #{n}",    "Meeting notes",
    "Welcome aboard!",         "Your order has shipped",
    "Question about the API",  "Reminder: dentist",
    "Holiday schedule",
};

bool isNumbered(int i) {
  return std::strstr(kSubjects[i % std::size(kSubjects)], "{n}") != nullptr;
}

// Puts 1000 + i in place of the three placeholder characters: i = 17 picks entry 2 and gives "Your
// invoice #1017". The result depends on i alone, so messageAt can call this for subject, snippet
// and body and get the same text.
std::string subjectFor(int i) {
  std::string s = kSubjects[i % std::size(kSubjects)];
  const auto at = s.find("{n}");
  if (at != std::string::npos) s.replace(at, 3, std::to_string(1000 + i));
  return s;
}

// A subject comes back every 15 messages (three hours apart, so 45 hours later); up to three of
// its turns in one place make a conversation with one person. Numbered subjects (an invoice, a
// code review) stand alone.
std::string threadFor(int i, int inPlace, const char* location) {
  // Uses the same number as the message id, so no two numbered messages share a thread.
  if (isNumbered(i)) return "thr_" + std::to_string(i + 1);
  // A block of 45 messages in one place holds each subject three times. In the inbox, messages 3,
  // 18 and 33 get thr_inbox_3_0, while 48 starts thr_inbox_3_1. With the location in the id, a
  // conversation stays within one place.
  return "thr_" + std::string(location) + "_" + std::to_string(i % std::size(kSubjects)) + "_" +
         std::to_string(inPlace / (3 * int(std::size(kSubjects))));
}

// addMessages turns each row into that many messages with consecutive indexes, which makes later
// rows older. The inbox takes 0 to 139, the archive 140 to 229, and the 306 messages end with the
// trash at 288 to 305.
struct Placement {
  const char* location;
  int count;
};

// How the few hundred messages spread over the places a message can be.
constexpr Placement kPlacements[] = {{"inbox", 140}, {"archive", 90}, {"sent", 40},
                                     {"drafts", 6},  {"junk", 12},    {"trash", 18}};

// A small bar chart, for the bodies whose images are held back until the reader loads them.
QByteArray chartPng() {
  QImage chart(240, 120, QImage::Format_RGB32);
  chart.fill(QColor(0xF5, 0xF7, 0xFA));
  QPainter painter(&chart);
  const int heights[] = {40, 70, 55, 95, 80};
  // Bars stand on y = 110 and start 44 pixels apart, 32 wide with gaps of 12. The last covers x =
  // 196 to 227 and the tallest begins at y = 15, so all five fit into 240 by 120.
  for (int bar = 0; bar < int(std::size(heights)); ++bar)
    painter.fillRect(20 + bar * 44, 110 - heights[bar], 32, heights[bar], QColor(0x4A, 0x6F, 0xA5));
  // Painting ends before the image is encoded, so the PNG holds the finished drawing.
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  chart.save(&buffer, "PNG");
  return png;
}

// The index fixes subject, account, rough age and extras, the location fixes direction and trash
// fields, and the generator supplies person, exact time and flags. All messages draw from one
// generator in turn, so adding, removing or reordering a draw shifts the values of the messages
// after it.
Json messageAt(FakeStore& store, int i, const std::string& thread, const char* location,
               const QDateTime& now, QRandomGenerator& random,
               std::map<std::string, int>& personOfThread, const std::string& chart) {
  const int drawn = random.bounded(int(std::size(kPeople)));
  // try_emplace keeps the drawn person only for a thread not seen before; later turns get the
  // first one back. The draw is made in both cases, so the random sequence does not depend on
  // whether the thread is known.
  const char* const* person = kPeople[personOfThread.try_emplace(thread, drawn).first->second];
  static const char* const kAccounts[] = {"acc_home", "acc_work", "acc_club"};
  // Message i is 3 * i hours old plus up to 3599 seconds: number 10 is between 30 and 31 hours
  // old. The random part stays below the three-hour step, so a higher index means an older
  // message.
  const QDateTime date = now.addSecs(-qint64(i) * 3 * 3600 - random.bounded(3600));
  const std::string id = "msg_" + std::to_string(i + 1);
  // Drafts count as sent here: Ada is the sender and the message is read. For these, isRead makes
  // no random draw, because || stops at its true left side.
  const bool sent = std::string(location) == "sent" || std::string(location) == "drafts";
  Json self = {{"name", "Ada Lovelace"}, {"email", "ada@home.example"}};
  Json other = {{"name", person[0]}, {"email", person[1]}};
  // Mail Ada wrote greets its recipient and is signed by her.
  const std::string reader =
      sent ? std::string(person[0]).substr(0, std::strcspn(person[0], " ")) : "Ada";
  const std::string writer = sent ? "Ada" : person[0];
  // Entries in braces are evaluated from left to right, so the draws for read, flagged and
  // answered happen in that order. Inbox messages 0, 37, 74 and 111 come out pinned.
  Json m =
      FakeStore::messageJson(QString::fromStdString(id),
                             {{"accountId", kAccounts[i % 3]},
                              {"threadId", thread},
                              {"subject", subjectFor(i)},
                              {"snippet", "Hi " + reader + ", just following up on " +
                                              subjectFor(i) + " – let me know what you think."},
                              {"from", sent ? self : other},
                              {"to", Json::array({sent ? other : self})},
                              {"date", iso(date)},
                              {"receivedAt", iso(date.addSecs(4))},
                              {"location", location},
                              {"isRead", sent || random.bounded(3) != 0},
                              {"isFlagged", random.bounded(9) == 0},
                              {"isPinned", std::string(location) == "inbox" && i % 37 == 0},
                              {"isAnswered", random.bounded(5) == 0},
                              {"bodyText", "Hi " + reader + ",\n\nJust following up on " +
                                               subjectFor(i) + ".\n\nBest,\n" + writer}});
  // The image address sits in data-zn-blocked-src instead of src, so an HTML view does not load it
  // by itself. The two flags tell the reader that the body has such images.
  if (i % 11 == 0) {
    m["bodyHtml"] = "<p>Hi " + reader +
                    ",</p><p>See the chart below.</p>"
                    "<img data-zn-blocked-src=\"" +
                    chart + "\" width=\"240\" height=\"120\" alt=\"chart\">";
    m["hasRemoteImages"] = true;
    m["remoteImagesBlocked"] = true;
  }
  // The key in store.files joins the message id and the attachment id, such as msg_8/att_1 for i =
  // 7, and has to follow the id in the entry. The size is taken from the stored bytes, so the two
  // agree.
  if (i % 7 == 0) {
    const QByteArray notes = "Notes for " + QByteArray::fromStdString(subjectFor(i)) + "\n";
    m["hasAttachments"] = true;
    m["attachments"] = Json::array({{{"id", "att_1"},
                                     {"filename", "notes.txt"},
                                     {"mimeType", "text/plain"},
                                     {"size", notes.size()},
                                     {"inline", false},
                                     {"contentId", nullptr}}});
    store.files.insert(QString::fromStdString(id + "/att_1"),
                       {notes, "text/plain; charset=utf-8", "attachment; filename=\"notes.txt\""});
  }
  // Deletion lies 0 to 19 days back and the purge 30 days after it. Message 299 was deleted 19
  // days ago and is due in 11 days, so no purge date has passed when the store is filled.
  if (std::string(location) == "trash") {
    m["deletedAt"] = iso(now.addDays(-(i % 20)));
    m["purgeAt"] = iso(now.addDays(30 - (i % 20)));
    m["restoreLocation"] = "inbox";
  }
  if (std::string(location) == "inbox" && i % 29 == 0) m["snoozedUntil"] = iso(now.addDays(2));
  // The tag ids must match those set in fillSampleData. The assignment comes first because it
  // replaces the list, while push_back extends it: message 65 is odd and divisible by 5 and 13, so
  // it gets tag_bills and then tag_family.
  if (i % 5 == 0) m["tagIds"] = Json::array({i % 2 ? "tag_bills" : "tag_travel"});
  if (i % 13 == 0) m["tagIds"].push_back("tag_family");
  return m;
}

// The later turns of a conversation answer the first, and each turn knows how many there are.
void joinThreads(std::vector<Json>& messages) {
  // Holds pointers into the vector, which stay valid only while it does not grow. All messages
  // must therefore be in the list before this runs.
  std::map<std::string, std::vector<Json*>> threads;
  for (auto& m : messages) threads[m["threadId"]].push_back(&m);
  for (auto& [id, turns] : threads) {
    // The list runs from new to old, so the highest index of a generated thread becomes the
    // opening turn: for thr_inbox_3_0 the order is 33, 18, 3.
    std::sort(turns.begin(), turns.end(), [](const Json* a, const Json* b) {
      return (*a)["receivedAt"].get<std::string>() < (*b)["receivedAt"].get<std::string>();
    });
    const std::string subject = (*turns.front())["subject"];
    // One of the sample subjects already starts with "Re: ". Without removing it, the later turns
    // would begin with "Re: Re: ".
    const std::string topic = subject.rfind("Re: ", 0) == 0 ? subject.substr(4) : subject;
    for (size_t turn = 0; turn < turns.size(); ++turn) {
      Json& m = *turns[turn];
      // Set before the first turn is skipped, so a mail alone in its thread gets a count of 1 and
      // keeps its own text.
      m["threadCount"] = turns.size();
      if (turn == 0) continue;
      m["subject"] = "Re: " + topic;
      const std::string sender = m["from"]["name"];
      m["snippet"] = "One more thing about " + topic + " – see below.";
      m["bodyText"] = "Hi,\n\nOne more thing about " + topic +
                      ": could we settle it this week?\n\nBest,\n" + sender;
    }
  }
}

// A picture of the given size in place of a corpus mail's image: a frame with its diagonals.
QByteArray placeholderPng(QSize size) {
  // Each side is capped by itself, which bounds the memory but can change the proportions: 2000 by
  // 300 becomes 1200 by 300.
  QImage picture(size.boundedTo(QSize(1200, 1200)), QImage::Format_RGB32);
  picture.fill(QColor(0xDD, 0xE3, 0xEA));
  QPainter painter(&picture);
  painter.setPen(QColor(0x8A, 0x9B, 0xB0));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so the frame is
  // made smaller to keep its right and bottom lines inside the picture.
  const QRect frame = picture.rect().adjusted(0, 0, -1, -1);
  painter.drawRect(frame);
  painter.drawLine(frame.topLeft(), frame.bottomRight());
  painter.drawLine(frame.bottomLeft(), frame.topRight());
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

// One template mail for addCorpusMails. The source completes the sentence "This sample mail is
// ...", the sender is a name and a mail address, and the hours count back from the time of
// filling.
struct CorpusMail {
  const char* file;
  const char* licence;  // its file in the corpus folder
  const char* source;
  const char* sender[2];
  const char* subject;
  const char* account;
  int hoursAgo;
};

// Real mail of other makers, so that the body meets what mailing tools send.
constexpr CorpusMail kCorpusMails[] = {
    {"foundation-newsletter-inlined.html", "LICENSE-foundation-emails.md",
     "the newsletter template of foundation-emails 2.5.1 (MIT licence)",
     {"Foundation Weekly", "news@foundation.example"}, "This week: the newsletter template",
     "acc_home", 5},
    {"mailgen-neopolitan-receipt.html", "LICENSE-mailgen",
     "the receipt of mailgen 2.0.36 in its neopolitan theme (Apache License 2.0)",
     {"Mailgen Receipts", "receipts@mailgen.example"}, "Your receipt", "acc_home", 28},
    {"foundation-password-inlined.html", "LICENSE-foundation-emails.md",
     "the password template of foundation-emails 2.5.1 (MIT licence)",
     {"Account Security", "security@foundation.example"}, "Reset your password", "acc_work", 52},
};

// The corpus mails, their images held back with sources under `imageBase`, each image of a
// size served from `store.assets`. Nothing when the folder lacks them.
void addCorpusMails(FakeStore& store, const QDateTime& now, const QString& folder,
                    const QString& imageBase, std::vector<Json>& messages) {
  // The closing quote is part of the pattern, so an address matches only when it ends right after
  // the two sizes. The captures are width and height.
  static const QRegularExpression image(
      uR"re(\ssrc="https?://placehold\.it/(\d{1,4})x(\d{1,4})")re"_s);
  int n = 0;
  for (const CorpusMail& mail : kCorpusMails) {
    QFile html(QDir(folder).filePath(QString::fromLatin1(mail.file)));
    QFile licence(QDir(folder).filePath(QString::fromLatin1(mail.licence)));
    // Both files have to open, since the mail's text says that its licence is attached. A mail
    // lacking either is left out and the loop goes on with the next.
    if (!html.open(QIODevice::ReadOnly) || !licence.open(QIODevice::ReadOnly)) continue;
    QString body = QString::fromUtf8(html.readAll());
    bool images = false;
    // Runs before the replacement below, which removes what the pattern looks for. Both build the
    // image name from the same captures and must change together: a 500 by 200 image is stored as
    // 500x200.png and the body asks for that name. Images of equal size share one.
    for (auto it = image.globalMatch(body); it.hasNext();) {
      const auto m = it.next();
      const QString name = m.captured(1) + u'x' + m.captured(2) + u".png"_s;
      store.assets.insert(QString::fromLatin1(kCorpusImagePath) + name,
                          {placeholderPng(QSize(m.captured(1).toInt(), m.captured(2).toInt())),
                           "image/png",
                           {}});
      images = true;
    }
    body.replace(image, u" data-zn-blocked-src=\""_s + imageBase + u"\\1x\\2.png\""_s);
    // The number rises only for mails that are added, so ids have no gaps and the first mail added
    // is the unread one. The id also gives each mail its own thread, so joinThreads leaves its
    // subject and text alone.
    const std::string id = "msg_corpus_" + std::to_string(++n);
    const QDateTime date = now.addSecs(-qint64(mail.hoursAgo) * 3600);
    const std::string text = std::string("This sample mail is ") + mail.source +
                             "; its licence is attached.";
    const QByteArray licenceText = licence.readAll();
    Json m = FakeStore::messageJson(
        QString::fromStdString(id),
        {{"accountId", mail.account},
         {"threadId", "thr_" + id},
         {"subject", mail.subject},
         {"snippet", text},
         {"from", {{"name", mail.sender[0]}, {"email", mail.sender[1]}}},
         {"to", Json::array({{{"name", "Ada Lovelace"}, {"email", "ada@home.example"}}})},
         {"date", iso(date)},
         {"receivedAt", iso(date.addSecs(4))},
         {"location", "inbox"},
         {"isRead", n != 1},
         {"bodyText", text},
         {"bodyHtml", body.toStdString()},
         {"hasRemoteImages", images},
         {"remoteImagesBlocked", images},
         {"hasAttachments", true},
         {"attachments", Json::array({{{"id", "att_1"},
                                       {"filename", mail.licence},
                                       {"mimeType", "text/plain"},
                                       {"size", licenceText.size()},
                                       {"inline", false},
                                       {"contentId", nullptr}}})}});
    store.files.insert(QString::fromStdString(id + "/att_1"),
                       {licenceText, "text/plain; charset=utf-8",
                        "attachment; filename=\"" + QByteArray(mail.licence) + '"'});
    messages.push_back(std::move(m));
  }
}

void addMessages(FakeStore& store, const QDateTime& now, const std::string& chart,
                 const QString& mailFolder, const QString& imageBase) {
  // The fixed seed gives the same persons and flags at each start, while the dates follow the
  // current time.
  QRandomGenerator random(20240501);
  std::map<std::string, int> personOfThread;
  std::vector<Json> messages;
  int i = 0;
  for (const Placement& p : kPlacements) {
    for (int n = 0; n < p.count; ++n, ++i) {
      messages.push_back(messageAt(store, i, threadFor(i, n, p.location), p.location, now, random,
                                   personOfThread, chart));
    }
  }
  // Corpus mails make no random draws and come after the generated ones, so those stay the same
  // with or without the folder.
  if (!mailFolder.isEmpty()) addCorpusMails(store, now, mailFolder, imageBase, messages);
  joinThreads(messages);
  for (Json& m : messages) {
    // Written after joinThreads, so that the raw source repeats the final subject and text, and
    // before the message is moved away below.
    store.files.insert(QString::fromStdString(m["id"].get<std::string>()) + u"/raw",
                       {"Subject: " + QByteArray::fromStdString(m["subject"]) + "\r\n\r\n" +
                            QByteArray::fromStdString(m["bodyText"]) + "\r\n",
                        "message/rfc822",
                        {}});
    store.messages.push_back(std::move(m));
  }
}

Json tag(const char* id, const char* name, const char* color, int order, const QDateTime& now) {
  return {{"id", id},
          {"name", name},
          {"color", color},
          {"sortOrder", order},
          {"createdAt", iso(now.addDays(-90))}};
}

// Recipient and subject appear both in the outer fields and in "input", and have to agree. The
// error pointer is tested because building a JSON string from a null pointer is undefined; null
// stands for no error.
Json outboxItem(const char* id, const char* status, const QDateTime& sendAt, const char* error,
                const char* subject, const QDateTime& now) {
  return {{"id", id},
          {"accountId", "acc_work"},
          {"status", status},
          {"sendAt", iso(sendAt)},
          {"sentAt", nullptr},
          {"error", error ? Json(error) : Json()},
          {"to", Json::array({{{"name", "Alan Turing"}, {"email", "alan@bletchley.example"}}})},
          {"cc", Json::array()},
          {"bcc", Json::array()},
          {"subject", subject},
          {"createdAt", iso(now.addSecs(-3600))},
          {"input",
           {{"accountId", "acc_work"},
            {"to", Json::array({{{"name", "Alan Turing"}, {"email", "alan@bletchley.example"}}})},
            {"cc", Json::array()},
            {"bcc", Json::array()},
            {"subject", subject},
            {"bodyText", "Hello Alan"},
            {"bodyHtml", nullptr},
            {"inReplyToId", nullptr},
            {"forwardOfId", nullptr},
            {"includeOriginalAttachments", false},
            {"attachmentIds", Json::array()},
            {"draftId", nullptr},
            {"sendAt", nullptr}}}};
}

}  // namespace

// Accounts, tags, outbox and rules are assigned, but users, messages, contacts and sessions are
// appended, so a second call on the same store would add those again. The user id is fixed, which
// lets SessionFile::restore find the user after a restart, provided that this has run first.
void fillSampleData(FakeStore& store, const QString& username, const QString& password,
                    const QUrl& address, const QString& mailFolder) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  store.assets.insert(QString::fromLatin1(kChartPath), {chartPng(), "image/png", {}});
  // The path starts with a slash, so the address is expected without one at its end.
  const QString chart = address.isEmpty() ? u"https://cdn.example/chart.png"_s
                                          : address.toString() + QLatin1StringView(kChartPath);
  store.users.push_back({{"id", "usr_demo"},
                         {"username", username.toStdString()},
                         {"createdAt", iso(now.addDays(-400))},
                         {"password", password.toStdString()}});
  // messageAt spreads the mail over these three ids and outboxItem uses acc_work, so a renamed id
  // has to change there too.
  store.accounts = Json::array(
      {account("acc_home", "gmail", "ada@home.example", "Home", "#4A6FA5", 0, "ok", now),
       account("acc_work", "outlook", "ada@work.example", "Work", "#2E7D32", 1, "syncing", now),
       account("acc_club", "imap", "ada@club.example", "Chess club", "#C62828", 2, "error", now)});
  store.tags = Json::array({tag("tag_bills", "Bills", "#E65100", 0, now),
                            tag("tag_travel", "Travel", "#00838F", 1, now),
                            tag("tag_family", "Family", "#6A1B9A", 2, now)});
  const QString imageBase = (address.isEmpty() ? u"https://cdn.example"_s : address.toString()) +
                            QLatin1StringView(kCorpusImagePath);
  addMessages(store, now, chart.toStdString(), mailFolder, imageBase);
  store.outbox = Json::array(
      {outboxItem("out_failed", "failed", now.addSecs(-1800),
                  "Recipient address rejected: mailbox full", "Slides for Monday", now),
       outboxItem("out_later", "scheduled", now.addDays(1), nullptr, "Happy birthday!", now)});
  // The generated messages got their tags by index in messageAt, not through this rule, so an
  // invoice among them need not carry tag_bills.
  store.rules = Json::array(
      {{{"id", "rul_bills"},
        {"name", "Invoices to Bills"},
        {"enabled", true},
        {"accountId", nullptr},
        {"match", "any"},
        {"conditions", {{{"field", "subject"}, {"op", "contains"}, {"value", "invoice"}}}},
        {"actions",
         {{"addTagIds", {"tag_bills"}},
          {"markRead", false},
          {"flag", false},
          {"pin", false},
          {"archive", false}}},
        {"sortOrder", 0},
        {"createdAt", iso(now.addDays(-30))}}});
  // The length of the name serves as the number of contacts, which varies but repeats at each
  // start: Grace Hopper gets 12.
  for (const auto& person : kPeople) {
    store.contacts.push_back({{"name", person[0]},
                              {"email", person[1]},
                              {"timesContacted", int(std::strlen(person[0]))}});
  }
  // The token is not entered in store.tokens. SessionFile::save looks each token up there, so it
  // leaves this session out of its file.
  store.sessions.push_back({{"id", "ses_phone"},
                            {"deviceName", "Ada's phone"},
                            {"platform", "android"},
                            {"createdAt", iso(now.addDays(-60))},
                            {"lastSeenAt", iso(now.addSecs(-7200))},
                            {"current", false},
                            {"token", "phone-token-not-usable"}});
}

}  // namespace qp::devserver
