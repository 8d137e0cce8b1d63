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
#include <algorithm>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {
const QString kPrefix = QStringLiteral("zal-eko");

// Tells one folder from another whatever path leads to it.
struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
};

// A folder only this user can use: a folder (not a link) owned by the user's id that gives the
// group and others no access. With close, such a folder of the user's that others could use is
// closed to them first. The folder is opened without following a link, and checked and closed
// through what was opened: a link put in its place meanwhile is never followed. id, when given,
// receives which folder it is.
bool isPrivate(const QString& path, bool close = false, FolderId* id = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool mine = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
    if (mine && (st.st_mode & 077) != 0)
        mine = close && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (mine && id)
        *id = FolderId{st.st_dev, st.st_ino};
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
QString ownFolder(const QString& base, FolderId* id)
{
    if (base.isEmpty())
        return QString();
    const QString path = ownFolderName(base);
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivate(path, true, id) ? path : QString();
}

// The places, in the one order every copy takes its locks in.
enum class Place { Runtime, Temporary, Cache };
constexpr Place kOrder[] = {Place::Runtime, Place::Temporary, Place::Cache};

// The folder of a place as it is now, made ready for the user alone; empty when it cannot be had.
QString readyFolder(Place place, FolderId* id)
{
    switch (place) {
    case Place::Runtime: {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && isPrivate(runtime, false, id) ? runtime : QString();
    }
    case Place::Temporary:
        // Another user can take the name in the shared temporary folder before this user makes it.
        return ownFolder(QDir::tempPath(), id);
    case Place::Cache: {
        // Nobody else can make anything in the user's cache folder: every copy can lock there.
        const QString cache = cacheBase();
        if (!cache.isEmpty())
            QDir().mkpath(cache);
        return ownFolder(cache, id);
    }
    }
    return QString();
}

QString lockIn(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

QString socketIn(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

// The running copy answers with this once it has announced the request.
const QByteArray kTaken = QByteArrayLiteral("OK");

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;
constexpr int kListenWaitMs = 5000;
constexpr int kRetryMs = 50;
} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? defaultName() : name), folders_(folders())
{
}

SingleInstance::~SingleInstance()
{
    // The sockets go before the locks, so that the next copy to take the locks finds the names free.
    for (QLocalServer* server : servers_)
        delete server;
    servers_.clear();
    locks_.clear();
}

QString SingleInstance::defaultName()
{
    // Not a login name from the environment: a copy started without USER (or with another name in
    // it) still finds the user's running copy. The folders are the user's alone, so the name needs
    // no user's id.
    return kPrefix;
}

QStringList SingleInstance::folders()
{
    QStringList list;
    std::vector<FolderId> seen;
    for (Place place : kOrder) {
        FolderId id;
        const QString folder = readyFolder(place, &id);
        if (!folder.isEmpty() && std::find(seen.begin(), seen.end(), id) == seen.end()) {
            seen.push_back(id);
            list << folder;
        }
    }
    return list;
}

QString SingleInstance::folder()
{
    return folders().value(0);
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

QStringList SingleInstance::lockFileNames() const
{
    QStringList list;
    for (const QString& folder : folders_)
        list << lockIn(folder, name_);
    return list;
}

QStringList SingleInstance::serverNames() const
{
    QStringList list;
    for (const QString& folder : folders_)
        list << socketIn(folder, name_);
    return list;
}

QString SingleInstance::lockFileName() const
{
    return lockFileNames().value(0);
}

QString SingleInstance::serverName() const
{
    return serverNames().value(0);
}

SingleInstance::Taken SingleInstance::takeLocks(QString* refused)
{
    folders_.clear();
    std::vector<std::unique_ptr<QLockFile>> locks;
    std::vector<FolderId> seen;   // a folder two places lead to is locked once
    for (Place place : kOrder) {
        // The folder first, as it is now; only then the lock in it.
        FolderId id;
        const QString folder = readyFolder(place, &id);
        if (folder.isEmpty() || std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        auto lock = std::make_unique<QLockFile>(lockIn(folder, name_));
        lock->setStaleLockTime(0);   // only a lock whose copy is gone is taken over, however old
        if (lock->tryLock(0)) {
            seen.push_back(id);
            folders_ << folder;
            locks.push_back(std::move(lock));
            continue;
        }
        if (lock->error() == QLockFile::LockFailedError) {
            // Another copy holds it: the locks taken so far go with this function.
            folders_ << folder;
            *refused = folder;
            return Taken::Refused;
        }
        // The lock file cannot be made in this folder (a full or read-only disk): the place is
        // passed over like one that cannot be had.
    }
    if (locks.empty())
        return Taken::None;
    locks_ = std::move(locks);
    return Taken::All;
}

namespace {
// Sends the restore request through the socket at path and waits until the running copy has taken
// it: it answers, then hangs up. False when nobody listens there; taken says whether it answered.
bool sendRestoreRequest(const QString& path, bool* taken)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(SingleInstance::kRestoreRequest);
    socket.flush();
    socket.waitForBytesWritten(kConnectTimeoutMs);
    QByteArray answer;
    QElapsedTimer answering;
    answering.start();
    while (!answer.contains(kTaken) && answering.elapsed() < kAnswerTimeoutMs
           && socket.waitForReadyRead(int(kAnswerTimeoutMs - answering.elapsed())))
        answer += socket.readAll();
    answer += socket.readAll();
    socket.disconnectFromServer();
    *taken = answer.contains(kTaken);
    return true;
}
} // namespace

bool SingleInstance::tryBecomePrimary()
{
    if (isPrimary())
        return true;
    restoreTaken_ = false;
    lockUnavailable_ = false;

    // The locks decide: of copies started at the same moment exactly one takes them all. The copy
    // holding the lock that refused this one may have taken it a moment ago and not be listening
    // yet; or it may itself be refused further on and let go of it, in which case the locks are
    // tried again (and this copy runs, or meets the one that does).
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString refused;
        switch (takeLocks(&refused)) {
        case Taken::All:
            listen();
            return true;
        case Taken::None:
            // Without a lock nothing would keep a second copy out.
            lockUnavailable_ = true;
            return false;
        case Taken::Refused:
            if (sendRestoreRequest(socketIn(refused, name_), &restoreTaken_) || waited.elapsed() >= kListenWaitMs)
                return false;
            QThread::msleep(kRetryMs);
            break;
        }
    }
}

void SingleInstance::listen()
{
    // The names are ours now: a socket still there was left by a copy that did not end normally.
    // Without a socket in a folder, later copies refused there cannot reach this one; the lock
    // still keeps them out.
    for (const QString& path : serverNames()) {
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        bool listening = server->listen(path);
        if (!listening && server->serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(path);
            listening = server->listen(path);
        }
        if (!listening) {
            delete server;
            continue;
        }
        connect(server, &QLocalServer::newConnection, this, [this, server] { acceptConnections(server); });
        servers_.push_back(server);
    }
}

bool SingleInstance::isPrimary() const
{
    return !locks_.empty();
}

void SingleInstance::acceptConnections(QLocalServer* server)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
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
