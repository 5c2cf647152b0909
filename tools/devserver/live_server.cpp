/*
 * Attaches to a FakeServer through callbacks on its store and its upgrade gate. What the store
 * announces goes through broadcast() to the open streams; each new stream is taken over, greeted
 * and listed. sendDueMail() picks the due outbox items and send() turns each into a stored
 * message, telling the streams of the changes. The server is held by reference and used in the
 * destructor, so it must outlive this object.
 */
#include "live_server.h"

#include "session_file.h"

#include <cstdio>

namespace qp::devserver {

using qp::test::FakeStore;
using qp::test::Json;

LiveServer::LiveServer(qp::test::FakeServer& server, const QString& sessionFile)
    : server_(server) {
  server.store().announce = [this](const Json& event) { broadcast(event); };
  if (!sessionFile.isEmpty()) {
    const SessionFile file(sessionFile);
    file.restore(server.store());
    // Set after restore(), so restoring cannot trigger a save. The lambda keeps its own copy of
    // `file`, which ends with this block.
    server.store().sessionsChanged = [file, &store = server.store()] {
      if (!file.save(store))
        std::fprintf(stderr, "quillpost-devserver: cannot write %s\n", qPrintable(file.path()));
    };
  }
  // A known token gives 0; a wrong or missing one gives 401. Only the server is captured, so the
  // gate stays usable after this object is gone.
  server.upgradeGate = [&server](const qp::test::RecordedRequest& request) {
    for (const auto& [name, value] : request.queryItems()) {
      if (name == u"token" && server.store().tokens.contains(value)) return 0;
    }
    return 401;
  };
  connect(&server, &qp::test::FakeServer::eventsSocketOpened, this, [this] {
    // release() gives up the ownership and setParent() takes it; deleteLater then frees the socket
    // once it disconnects.
    QWebSocket* socket = server_.takeEventsSocket().release();
    socket->setParent(this);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // Deleted sockets leave null pointers behind. They are dropped whenever a stream opens, and
    // broadcast() skips them until then.
    streams_.removeIf([](const QPointer<QWebSocket>& s) { return s.isNull(); });
    streams_.append(socket);
    connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
      if (text.contains(u"\"ping\"")) socket->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
    });
    const Json hello = {{"type", "hello"},
                        {"data", {{"serverVersion", server_.store().serverVersion.toStdString()}}}};
    socket->sendTextMessage(QString::fromStdString(hello.dump()));
  });
}

// The server and its store may outlive this object: they must not call back into it.
LiveServer::~LiveServer() {
  server_.store().announce = nullptr;
  server_.store().sessionsChanged = nullptr;
}

void LiveServer::broadcast(const Json& event) {
  const QString text = QString::fromStdString(event.dump());
  for (const auto& socket : streams_) {
    if (socket) socket->sendTextMessage(text);
  }
}

void LiveServer::sendDueMail() {
  const std::string now = FakeStore::now().toStdString();
  for (auto& item : server_.store().outbox) {
    // The times are compared as text, which matches their order only while both have the same
    // format. send() changes the status in place, so the next pass leaves the item alone.
    if (item["status"] == "scheduled" && item["sendAt"].get<std::string>() <= now) send(item);
  }
}

void LiveServer::send(Json& item) {
  FakeStore& store = server_.store();
  const std::string now = FakeStore::now().toStdString();
  item["status"] = "sent";
  item["sentAt"] = now;
  Json published = item;
  // Only the announced copy loses "input"; the item's own is still read below.
  published.erase("input");
  store.tell("outbox.updated", {{"item", published}});

  const Json input = item.value("input", Json::object());
  // The conversations touched here, recounted once the new message is stored.
  QList<Json> threads;
  // The draft it continues is done with.
  if (const Json draftId = input.value("draftId", Json()); draftId.is_string()) {
    const Json* draft =
        store.find(store.messages, QString::fromStdString(draftId.get<std::string>()));
    if (draft && (*draft)["location"] == "drafts") threads.append(store.removeMessage(draftId));
  }
  // Stands in when the item's account is not in the store.
  Json from = {{"name", "Ada Lovelace"}, {"email", "ada@home.example"}};
  if (const Json* account = store.find(
          store.accounts, QString::fromStdString(item["accountId"].get<std::string>()))) {
    from = {{"name", account->value("displayName", Json())}, {"email", (*account)["email"]}};
  }
  const QString id = store.newId(QStringLiteral("msg"));
  const Json body = input.value("bodyText", Json());
  // `body` may be null, but the snippet is then an empty string.
  Json message = FakeStore::messageJson(id, {{"accountId", item["accountId"]},
                                             {"subject", item["subject"]},
                                             {"snippet", body.is_string() ? body : Json("")},
                                             {"from", from},
                                             {"to", item["to"]},
                                             {"cc", item["cc"]},
                                             {"bcc", item["bcc"]},
                                             {"location", "sent"},
                                             {"isRead", true},
                                             {"date", now},
                                             {"receivedAt", now},
                                             {"bodyText", body}});
  // Both calls come before push_back(), which stores a copy: later changes to `message` would not
  // reach the store.
  store.attachSent(message, input);
  const auto answered = store.fileAsReply(message, input);
  store.messages.push_back(message);
  threads.append(message["threadId"]);
  QStringList changed;
  for (const Json& thread : threads) changed += store.recountThread(thread);
  // Looked up only now, as adding a message can move the stored ones and leave an earlier pointer
  // invalid.
  if (Json* original = answered ? store.find(store.messages, *answered) : nullptr) {
    (*original)["isAnswered"] = true;
    changed.append(*answered);
  }
  // Told last, when the counts and the answered mark are in place.
  store.tellCreated(id, changed);
}

}  // namespace qp::devserver
