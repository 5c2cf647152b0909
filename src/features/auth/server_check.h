#pragma once

// Makes sure a typed address is a reachable Quillpost server before anybody signs in.
//
//   auto check = qp::checkServer([factory](const QUrl& url) { return factory(url, {}); }, text);
//   check.then(this, [](const qp::ServerInfo& info) { ... info.status.setupRequired ... })
//       .onError(this, [](std::exception_ptr e) { ... ServerCheckException::message() ... });

#include "core/api/quillpost_api.h"
#include "core/api/server_url.h"
#include "core/models/auth.h"
#include "platform/async/future.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qp {

// The example address of the sign-in texts, under a domain reserved for documentation.
inline const QString kExampleServer = QStringLiteral("mail.example.com");

struct ServerInfo {
  QUrl serverUrl;  // the base address, as sign-in stores it
  AuthStatus status;
  QString displayName() const;
};

enum class ServerProblem {
  invalidAddress,
  unreachable,
  timeout,
  certificate,
  notQuillpost,
  serverError
};

class ServerCheckException final : public std::runtime_error {
 public:
  ServerCheckException(ServerProblem problem, QString server, std::optional<QString> detail);

  ServerProblem problem() const { return problem_; }
  // The display form of the checked address; the typed text for an invalid address.
  const QString& server() const { return server_; }
  const std::optional<QString>& detail() const { return detail_; }
  // What the user is told to do.
  QString message() const;
  // For the debug log only.
  QString toString() const;

 private:
  ServerProblem problem_;
  QString server_;
  std::optional<QString> detail_;
};

using ApiForServer = std::function<std::shared_ptr<QuillpostApi>(const QUrl& serverUrl)>;

// Asks the server for its health and then its sign-in status. Fails with ServerCheckException.
Future<ServerInfo> checkServer(ApiForServer apiFor, QString input);

}  // namespace qp
