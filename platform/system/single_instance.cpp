#include "platform/system/single_instance.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QLocalSocket>
#include <QWidget>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {
const QString kPrefix = QStringLiteral("zal-eko");

// A folder only this user can use: a folder (not a link) owned by the user's id that gives the
// group and others no access. With close, such a folder of the user's that others could use is
// closed to them first. The folder is opened without following a link, and checked and closed
// through what was opened: a link put in its place meanwhile is never followed.
bool isPrivate(const QString& path, bool close = false)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool mine = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
    if (mine && (st.st_mode & 077) != 0)
        mine = close && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return mine;
}

// "zal-eko-" and the user's id in base: the one place the user's id is named, since the temporary
// folder is shared by every user.
QString ownFolderName(const QString& base)
{
    return base + QLatin1Char('/') + kPrefix + QLatin1Char('-') + QString::number(::getuid());
}

QString cacheBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// The program's folder in base, made for the user alone (or closed to others when it is the
// user's already); empty when that name is anything else (another user's, a link, a file) or base
// cannot hold it. An empty base is no folder (the temporary folder's path is empty when the folder
// named for it does not exist), never the root of the file system.
QString ownFolder(const QString& base)
{
    if (base.isEmpty())
        return QString();
    const QString path = ownFolderName(base);
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivate(path, true) ? path : QString();
}

// The running copy answers with this once it has announced the request.
const QByteArray kTaken = QByteArrayLiteral("OK");

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;
constexpr int kListenWaitMs = 5000;
constexpr int kRetryMs = 50;
} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? defaultName() : name), folder_(folder())
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock, so that the next copy to take the lock finds the name free.
    delete server_;
    server_ = nullptr;
}

QString SingleInstance::defaultName()
{
    // Not a login name from the environment: a copy started without USER (or with another name in
    // it) still finds the user's running copy. The folder is the user's alone, so the name needs no
    // user's id.
    return kPrefix;
}

QString SingleInstance::folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivate(runtime))
        return runtime;
    QString own = ownFolder(QDir::tempPath());
    if (own.isEmpty()) {
        // Another user can take the name in the shared temporary folder before this user makes it;
        // nobody else can make anything in the user's cache folder.
        const QString cache = cacheBase();
        if (!cache.isEmpty())
            QDir().mkpath(cache);
        own = ownFolder(cache);
    }
    return own;
}

QStringList SingleInstance::places()
{
    QStringList list;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        list << runtime;
    for (const QString& base : {QDir::tempPath(), cacheBase()})
        if (!base.isEmpty())
            list << ownFolderName(base);
    return list;
}

QString SingleInstance::lockFileName() const
{
    return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + name_ + QStringLiteral(".lock");
}

QString SingleInstance::serverName() const
{
    return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + name_;
}

bool SingleInstance::tryBecomePrimary()
{
    if (isPrimary())
        return true;
    restoreTaken_ = false;
    lockUnavailable_ = false;

    // The folder first, as it is now; only then the lock in it. The lock decides: of copies
    // started at the same moment exactly one gets it.
    folder_ = folder();
    if (folder_.isEmpty()) {
        lockUnavailable_ = true;
        return false;
    }
    auto lock = std::make_unique<QLockFile>(lockFileName());
    lock->setStaleLockTime(0);   // only a lock whose copy is gone is taken over, however old
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            restoreTaken_ = askRunningCopy();
            return false;
        }
        // The lock file cannot be made in the folder (a full or read-only disk): without it
        // nothing would keep a second copy out.
        lockUnavailable_ = true;
        return false;
    }
    lock_ = std::move(lock);

    // The name is ours now: a socket still there was left by a copy that did not end normally.
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = server_->listen(serverName());
    if (!listening && server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(serverName());
        listening = server_->listen(serverName());
    }
    if (!listening) {
        // Without a socket later copies cannot reach this one; the lock still keeps them out.
        delete server_;
        server_ = nullptr;
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::askRunningCopy()
{
    // The running copy may have taken the lock a moment ago and not be listening yet.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kListenWaitMs) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(kConnectTimeoutMs)) {
            socket.write(kRestoreRequest);
            socket.flush();
            socket.waitForBytesWritten(kConnectTimeoutMs);
            // Wait until the running copy has taken the request: it answers, then hangs up.
            QByteArray answer;
            QElapsedTimer answering;
            answering.start();
            while (!answer.contains(kTaken) && answering.elapsed() < kAnswerTimeoutMs
                   && socket.waitForReadyRead(int(kAnswerTimeoutMs - answering.elapsed())))
                answer += socket.readAll();
            answer += socket.readAll();
            socket.disconnectFromServer();
            return answer.contains(kTaken);
        }
        QThread::msleep(kRetryMs);
    }
    return false;
}

bool SingleInstance::isPrimary() const
{
    return lock_ != nullptr;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        auto read = [this, socket, received] {
            received->append(socket->readAll());
            if (received->contains(kRestoreRequest)) {
                received->clear();
                emit restoreRequested();
                socket->write(kTaken);
                socket->flush();
                socket->disconnectFromServer();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void SingleInstance::restoreWindow(QWidget* window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace sys
