/*
 * Plays the outgoing side of a mail server for tests: sends that wait, can be undone or retried,
 * and saved drafts. A send becomes a "scheduled" item in the store's outbox; cancel and retry
 * change that same item, and each change is told as "outbox.updated" before the answer goes back.
 * The handlers react to "sending", "sent" and "failed" but never set them. Drafts go to the
 * message list instead, where the threads they touch are recounted.
 */
#include "fakeserver/fake_routes.h"
#include "fakeserver/fake_server.h"

namespace qp::test {

namespace {

std::string inSeconds(int seconds) {
  // UTC gives the text a trailing Z. Zero seconds means now, which retry uses to make an item due
  // at once.
  return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs).toStdString();
}

Json outboxItemFor(FakeStore& store, const Json& input) {
  // With undoSendSeconds at 10, a request at 12:00:00.000 that names no time gets the sendAt
  // 12:00:10.000Z.
  const int delay = store.settings.value("undoSendSeconds", 10);
  // Held as Json, not text, so that a null or missing sendAt falls back to the delay instead of
  // throwing.
  const Json sendAt = input.value("sendAt", Json());
  return {{"id", store.newId(QStringLiteral("out")).toStdString()},
          {"accountId", input.value("accountId", "")},
          {"status", "scheduled"},
          {"sendAt", sendAt.is_string() ? sendAt : Json(inSeconds(delay))},
          {"sentAt", nullptr},
          {"error", nullptr},
          {"to", input.value("to", Json::array())},
          {"cc", input.value("cc", Json::array())},
          {"bcc", input.value("bcc", Json::array())},
          {"subject", input.value("subject", "")},
          {"createdAt", FakeStore::now().toStdString()},
          {"input", input}};
}

// "input" is the message as sent; "contentExpired" marks an item whose content the server
// already removed, so a retry is refused while the item stays failed.
Json publicItem(Json item) {
  // The parameter is a copy, so the stored item keeps both fields: cancel still needs "input" and
  // retry needs "contentExpired". Erasing an absent key does nothing.
  item.erase("input");
  item.erase("contentExpired");
  return item;
}

FakeAnswer cancel(FakeStore& store, const QString& id) {
  Json* item = store.find(store.outbox, id);
  // A cancelled send has left the outbox.
  if (!item || (*item)["status"] == "cancelled") return notFound(QStringLiteral("outbox item"));
  const std::string status = (*item)["status"];
  // Scheduled and failed items pass this check, so a failed send can be turned back into a draft
  // too.
  if (status == "sent" || status == "sending") {
    return FakeAnswer::error(409, QStringLiteral("already_sent"),
                             QStringLiteral("The message was already sent"));
  }
  (*item)["status"] = "cancelled";
  store.tell("outbox.updated", {{"item", publicItem(*item)}});
  // The whole request goes back to the caller, who can reopen the message as it was written.
  Json draft = item->value("input", Json::object());
  return FakeAnswer::json({{"item", publicItem(*item)}, {"draft", draft}});
}

FakeAnswer saveDraft(FakeStore& store, const Json& body) {
  // The replaced draft goes first and leaves its thread's id behind; null means there is no old
  // thread to recount. The new draft gets a new id on each save.
  const Json oldThread =
      body.contains("replaceDraftId") ? store.removeMessage(body["replaceDraftId"]) : Json();
  const QString id = store.newId(QStringLiteral("msg"));
  Json message = FakeStore::messageJson(
      id, {{"accountId", body.value("accountId", "")},
           {"subject", body.value("subject", "")},
           {"snippet", body.value("bodyText", Json("")).is_string() ? body["bodyText"] : Json("")},
           {"to", body.value("to", Json::array())},
           {"cc", body.value("cc", Json::array())},
           {"location", "drafts"},
           {"isRead", true},
           {"date", FakeStore::now().toStdString()},
           {"receivedAt", FakeStore::now().toStdString()},
           {"bodyText", body.value("bodyText", Json())},
           {"bodyHtml", body.value("bodyHtml", Json())}});
  // A reply's draft is part of the conversation it answers.
  store.fileAsReply(message, body);
  // The list stores a copy, so the thread must be settled before this; the recount then needs the
  // message in the list.
  store.messages.push_back(message);
  QStringList changed = store.recountThread(message["threadId"]);
  // When old and new draft share a thread, the recount above already covers both changes.
  if (!oldThread.is_null() && oldThread != message["threadId"])
    changed += store.recountThread(oldThread);
  return FakeAnswer::json(store.tellCreated(id, changed), 201);
}

}  // namespace

void installOutboxRoutes(FakeServer& server) {
  FakeStore& store = server.store();
  server.route("POST", QStringLiteral("/outbox"), signedIn(server, [&store](FakeCall& call) {
                 // As the server does: every attachment must be an upload it holds.
                 for (const auto& id : call.body.value("attachmentIds", Json::array())) {
                   // Checked before anything is stored, so one unknown id refuses the send and
                   // leaves the outbox as it was.
                   if (!store.find(store.uploads, QString::fromStdString(id.get<std::string>()))) {
                     return FakeAnswer::error(400, QStringLiteral("validation_error"),
                                              QStringLiteral("Unknown attachment"));
                   }
                 }
                 store.outbox.push_back(outboxItemFor(store, call.body));
                 const Json item = publicItem(store.outbox.back());
                 store.tell("outbox.updated", {{"item", item}});
                 return FakeAnswer::json(item, 201);
               }));
  server.route("GET", QStringLiteral("/outbox"), signedIn(server, [&store](FakeCall&) {
                 Json list = Json::array();
                 for (const auto& item : store.outbox) {
                   // Cancelled items stay in the store and are only hidden here; sent and failed
                   // ones are listed.
                   if (item["status"] != "cancelled") list.push_back(publicItem(item));
                 }
                 return items(list);
               }));
  server.route("DELETE", QStringLiteral("/outbox/:id"),
               signedIn(server, [&store](FakeCall& call) { return cancel(store, call.param(0)); }));
  server.route("POST", QStringLiteral("/outbox/:id/retry"),
               signedIn(server, [&store](FakeCall& call) {
                 Json* item = store.find(store.outbox, call.param(0));
                 if (!item) return notFound(QStringLiteral("outbox item"));
                 // An item still scheduled, or already retried once, gets the 409 as well, so a
                 // repeated retry does not reschedule it.
                 if ((*item)["status"] != "failed" || item->value("contentExpired", false)) {
                   return FakeAnswer::error(409, QStringLiteral("conflict"),
                                            QStringLiteral("Only a failed send can be retried"));
                 }
                 (*item)["status"] = "scheduled";
                 (*item)["error"] = nullptr;
                 (*item)["sendAt"] = inSeconds(0);
                 store.tell("outbox.updated", {{"item", publicItem(*item)}});
                 return FakeAnswer::json(publicItem(*item));
               }));
  server.route("PUT", QStringLiteral("/drafts"),
               signedIn(server, [&store](FakeCall& call) { return saveDraft(store, call.body); }));
}

}  // namespace qp::test
