/*
 * Moves whole files to and from the server over the shared request frame, with the longer transfer
 * time-out instead of the normal one. A download is held in memory up to the client's download
 * limit and takes its name and type from the answer's headers. An upload wraps the caller's stream
 * in a hand-built multipart body, reports progress and accepts an abort through an optional
 * control, then reads the JSON answer.
 */
#include "core/api/content_disposition.h"
#include "core/api/one_shot_body.h"
#include "core/api/operations.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>

namespace qp::api {

namespace {

QString mimeTypeOf(const HttpResponse& response) {
  const auto header = response.header("content-type");
  if (!header) return QStringLiteral("application/octet-stream");
  // Parameters are dropped: "text/plain; charset=utf-8" gives "text/plain".
  return QString::fromLatin1(header->split(';').first().trimmed());
}

// A quote, backslash or line break in a file name must not break the part's header.
QByteArray quotedFilename(const QString& filename) {
  QByteArray out;
  for (const char c : filename.toUtf8()) {
    if (c == '\r' || c == '\n') continue;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

QByteArray newBoundary() {
  auto* random = QRandomGenerator::global();
  return "quillpost-" + QByteArray::number(random->generate64(), 16) +
         QByteArray::number(random->generate64(), 16);
}

}  // namespace

QByteArray segment(const QString& id) {
  return '/' + encodePathSegment(id);
}

Future<Download> download(std::shared_ptr<ClientCore> core, QByteArray path, QString fallbackName) {
  const QNetworkRequest request = buildRequest(*core, requestUrl(*core, path), false);
  auto exchange = execute(core, Outgoing{request, "GET", nullptr}, core->transferTimeout,
                          core->maxDownloadBytes);
  HttpResponse response = co_await exchange;
  std::optional<QString> disposition;
  if (const auto header = response.header("content-disposition")) {
    disposition = QString::fromUtf8(*header);
  }
  co_return Download{
      .bytes = response.body,
      .filename = filenameFromContentDisposition(disposition).value_or(fallbackName),
      .mimeType = mimeTypeOf(response),
  };
}

// One multipart part "file", its bytes streamed from `stream` as the request goes out.
Future<Upload> upload(std::shared_ptr<ClientCore> core, std::shared_ptr<QIODevice> stream,
                      QString filename, qint64 length, std::shared_ptr<UploadControl> control) {
  // A cancel that came before the start ends here, before a request is built or the stream
  // touched.
  if (control && control->isCancelled()) throw CancelledError("The upload was cancelled");
  const QByteArray boundary = newBoundary();
  const QByteArray head =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
      quotedFilename(filename) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  const QByteArray tail = "\r\n--" + boundary + "--\r\n";
  QNetworkRequest request = buildRequest(*core, requestUrl(*core, "/uploads"), false);
  request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
  // The length covers the multipart frame as well as the file: a head of 180 bytes, a file of 1000
  // and a tail of 50 declare 1230. `length` must therefore match what the stream delivers.
  request.setHeader(QNetworkRequest::ContentLengthHeader, head.size() + length + tail.size());
  QIODevice* device = stream.get();
  // The stream may arrive already partly read, so its current position, not 0, is where each send
  // begins. A sequential device cannot seek and has no such position.
  const qint64 start = device->isSequential() ? 0 : device->pos();
  Outgoing outgoing{request, "POST", [device, start, head, tail, length] {
                      if (!device->isSequential()) device->seek(start);  // again after a redirect
                      return new OneShotBody(head, device, length, tail);
                    }};
  if (control) {
    // The control is held weakly: a reply that outlives the call must not keep it.
    const std::weak_ptr<UploadControl> watch = control;
    const qint64 headSize = head.size();
    // Runs for each reply, so after a redirect the abort handler points at the newest one. The
    // guarded pointer turns a late cancel into a no-op once the reply is deleted.
    outgoing.sent = [watch, headSize, length](QNetworkReply* reply) {
      const QPointer<QNetworkReply> target(reply);
      if (const auto c = watch.lock()) c->setAbort([target] {
        if (target && !target->isFinished()) target->abort();
      });
      QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                       [watch, headSize, length](qint64 sent, qint64 total) {
                         const auto c = watch.lock();
                         // Qt reports 0 of 0 as the reply finishes.
                         if (!c || !c->onSent || total <= 0) return;
                         // Qt counts the whole body, the caller only the file. With a head of 180
                         // and a file of 1000, 100 sent reports 0, 680 reports 500 and the full
                         // 1230 reports 1000.
                         c->onSent(std::clamp<qint64>(sent - headSize, 0, length));
                       });
    };
  }
  auto exchange =
      execute(core, std::move(outgoing), core->transferTimeout, core->maxAnswerBytes);
  std::optional<HttpResponse> response;
  try {
    response = co_await exchange;  // `stream` stays alive in this frame meanwhile
  } catch (...) {
    // The handler is dropped on failure as on success, so the control keeps no hold on a finished
    // exchange. An abort surfaces as an ordinary failure of the exchange; only the control's flag
    // tells that the user wanted it.
    if (control) control->setAbort(nullptr);
    if (control && control->isCancelled()) throw CancelledError("The upload was cancelled");
    throw;
  }
  if (control) control->setAbort(nullptr);
  std::optional<Json> answer = decode(*response);
  // An empty body decodes to none, which is an error here because the caller needs the upload's
  // data.
  if (!answer) throw JsonReadError({}, JsonReadError::Problem::missing);
  co_return Upload::fromJson(*answer);
}

}  // namespace qp::api
