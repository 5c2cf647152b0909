/*
 * Lets a test see what a client really fetched over HTTP. The constructor starts listening and
 * connects the socket signals, so requests are answered while the test's event loop runs. The
 * accessors then read the tallies those handlers left.
 */
#pragma once

#include <QBuffer>
#include <QImage>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace qp::test {

using namespace Qt::Literals::StringLiterals;

// A web server on 127.0.0.1 that counts every connection and the path it asked for; paths
// under /proxy/ answer a small PNG.
class HitCounter {
 public:
  HitCounter() {
    // No port is named, so the system picks a free one; url() asks the server for it.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Counted on connecting, before a request arrives: a client that connects and sends
        // nothing raises this count but adds no path.
        ++connections_;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          // The second word of the request line: "GET /proxy/a HTTP/1.1" gives "/proxy/a". value()
          // answers an empty path where there is no second word.
          const QByteArray path = request.split(' ').value(1);
          paths_.append(QString::fromLatin1(path));
          QByteArray body;
          QByteArray status = "404 Not Found";
          if (path.startsWith("/proxy/")) {
            QImage image(30, 10, QImage::Format_RGB32);
            image.fill(Qt::red);
            QBuffer buffer(&body);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            status = "200 OK";
          }
          socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          // Closes only after the pending bytes are written, as the "Connection: close" header
          // announces.
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const {
    return u"http://127.0.0.1:"_s + QString::number(server_.serverPort()) + path;
  }
  int connections() const { return connections_; }
  const QStringList& paths() const { return paths_; }

 private:
  QTcpServer server_;
  int connections_ = 0;
  QStringList paths_;
};

}  // namespace qp::test
