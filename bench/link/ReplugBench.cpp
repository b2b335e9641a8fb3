// Unplug and replug of a serial board, many times over: the board is a pseudo-terminal behind a
// fixed path (COM3 in the port list, the other fifteen names missing), closed and opened again as
// a USB adapter would be. Each cycle unplugs at a random moment of the feed second, stays away
// for a random 0.1 to 2 s, and measures from the replug to the link and to the first feed that
// reaches the new terminal. Real timers at their real intervals, as the client runs them.
//
// Usage: brindlecove-bench-replug [cycles, default 40]
#include "BenchLinkParts.h"
#include "link/LinkSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The board: a fresh pseudo-terminal behind `path` on every plug; answers probes, notes feeds.
class ReplugBoard {
public:
    explicit ReplugBoard(QString path) : path_(std::move(path)) {}
    ~ReplugBoard() { unplug(); }

    bool plug() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return false;
        const QString name = QString::fromLocal8Bit(::ptsname(master_));
        // Held open so the master reads no hang-up between the client's opens.
        slave_ = ::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        ::tcgetattr(slave_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readClient(); });
        QFile::remove(path_);
        return slave_ >= 0 && QFile::link(name, path_);
    }

    void unplug() {
        notifier_.reset();
        QFile::remove(path_);
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
        slave_ = master_ = -1;
    }

    std::function<void()> onFeed;

private:
    void readClient() {
        unsigned char bytes[64];
        const ssize_t n = ::read(master_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == 0x80) {
                const unsigned char answer[] = {0x81, 0x01, 0x05};
                (void)!::write(master_, answer, sizeof answer);
            } else if (bytes[i] == 0x12 && onFeed) {
                onFeed();
            }
        }
    }

    QString path_;
    int master_ = -1;
    int slave_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

void Summary(const char* what, std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    std::printf("  %-28s median %5lld ms  range %5lld .. %5lld ms\n", what,
                static_cast<long long>(v[v.size() / 2]), static_cast<long long>(v.front()),
                static_cast<long long>(v.back()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    QTemporaryDir root;
    const QString dir = root.path();
    QStringList ports;
    for (int i = 0; i < 16; ++i)
        ports << dir + (i == 3 ? QStringLiteral("/ttyBOARD") : QStringLiteral("/ttyNONE%1").arg(i));

    BenchLinkParts parts(ports, dir);
    parts.state.TimeoutUnits = 18;
    QTimer timer1;
    QTimer tmrComm;
    timer1.setInterval(50);
    tmrComm.setInterval(1000);
    tmrComm.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();

    enum class Phase { Linking, Fed, Away, Back } phase = Phase::Linking;
    qint64 replugAt = -1, linkedAt = -1;
    std::vector<qint64> toLink, toFeed, away;
    int done = 0;
    int within2s = 0;
    ReplugBoard board(dir + QStringLiteral("/ttyBOARD"));
    QRandomGenerator random(20261213);

    LinkSearch link(parts.state, parts.log, parts.transports(),
                    {[&] {
                         timer1.stop();
                         tmrComm.start();
                         if (phase == Phase::Back && linkedAt < 0)
                             linkedAt = clock.elapsed();
                     },
                     [&] {
                         tmrComm.stop();
                         timer1.start();
                     }},
                    nullptr);
    QObject::connect(&timer1, &QTimer::timeout, [&] { link.Timer1Tick(); });
    QObject::connect(&tmrComm, &QTimer::timeout, [&] { link.TMRCommTick(); });

    std::function<void()> unplugLater;
    board.onFeed = [&] {
        if (phase == Phase::Back) {
            const qint64 fed = clock.elapsed() - replugAt;
            toFeed.push_back(fed);
            toLink.push_back(linkedAt - replugAt);
            within2s += fed <= 2000 ? 1 : 0;
            std::printf("cycle %2d: away %4lld ms, linked %4lld ms and fed %4lld ms after the "
                        "replug\n",
                        done + 1, static_cast<long long>(away.back()),
                        static_cast<long long>(linkedAt - replugAt), static_cast<long long>(fed));
            std::fflush(stdout);
            if (++done == cycles) {
                QCoreApplication::quit();
                return;
            }
        }
        if (phase == Phase::Linking || phase == Phase::Back) {
            phase = Phase::Fed;
            unplugLater();
        }
    };
    unplugLater = [&] {
        // Somewhere in the feed second after this feed, plus a few whole seconds of feeding.
        const int after = 1000 + static_cast<int>(random.bounded(2000));
        QTimer::singleShot(after, [&] {
            board.unplug();
            phase = Phase::Away;
            const qint64 gone = 100 + static_cast<qint64>(random.bounded(1900));
            away.push_back(gone);
            QTimer::singleShot(static_cast<int>(gone), [&] {
                replugAt = clock.elapsed();
                linkedAt = -1;
                phase = Phase::Back;
                if (!board.plug()) {
                    std::fprintf(stderr, "no pseudo-terminal\n");
                    QCoreApplication::exit(1);
                }
            });
        });
    };

    if (!board.plug())
        return 1;
    timer1.start();
    QTimer::singleShot(cycles * 10000, [] {
        std::fprintf(stderr, "gave up waiting\n");
        QCoreApplication::exit(1);
    });
    const int rc = QCoreApplication::exec();
    link.ShutDown();
    if (toFeed.empty())
        return 1;
    std::printf("\n%d cycles: relinked and fed within 2 s after the replug in %d of %d\n", done,
                within2s, done);
    Summary("replug to link", toLink);
    Summary("replug to first feed", toFeed);
    return rc;
}
