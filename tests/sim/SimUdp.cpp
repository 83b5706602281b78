/*
 * Runs a UDP responder on a worker thread inside a chosen network namespace. start() launches
 * run(), which enters the namespace, checks isolation, binds the short and long ports and reports
 * the outcome through a promise before it loops. The loop polls both listening sockets and an
 * eventfd. handle() drains each readable socket, records every datagram and lets answer() queue
 * replies as Pending entries, which sendDue() sends once their time has come. The controller list,
 * the received record and the pending queue share one mutex with the test thread, which adds
 * controllers, schedules unasked sends through sendFrom() and waits on the condition variable for
 * arrivals.
 */
#include "SimUdp.h"

#include <QHash>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Returns the address in network byte order, as inet_pton stores it, so it can be copied straight
// into packets and compared with socket and pktinfo addresses.
uint32_t toAddr(const QString& text) {
    in_addr a{};
    ::inet_pton(AF_INET, text.toLatin1().constData(), &a);
    return a.s_addr;
}

// Inverse of toAddr: takes an address in network byte order. A zero address, as handle() passes
// when no pktinfo came, becomes 0.0.0.0.
QString toText(uint32_t addr) {
    in_addr a{};
    a.s_addr = addr;
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// Builds "what: message" from the current errno, so it must be called before any other call can
// change errno; openListener calls it before close() for that reason.
QString sysErr(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// Returns a non-blocking UDP descriptor bound to all local addresses on port, or -1 with why set
// and no descriptor left open.
int openListener(uint16_t port, QString* why) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (s < 0) {
        *why = sysErr("socket");
        return -1;
    }
    // SO_BROADCAST allows broadcast sends through the socket. IP_PKTINFO makes recvmsg report each
    // datagram's destination address and interface, which answer() needs to tell a broadcast from
    // a directed request.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(s, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Asks for a 1 MiB receive buffer so that a burst of requests arriving while the thread is
    // busy elsewhere is held until handle() drains it.
    const int rcv = 1 << 20; // room for many requests at once
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to INADDR_ANY receives both broadcasts and datagrams sent to any local address on
    // this port.
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        *why = sysErr("bind");
        ::close(s);
        return -1;
    }
    return s;
}

// The controllers' namespace's own addresses and the interface each is on.
QHash<uint32_t, int> localAddresses() {
    // Maps each IPv4 address of the current namespace, in network byte order, to its interface
    // index. The map is empty when getifaddrs fails.
    QHash<uint32_t, int> r;
    // Caches if_nametoindex per interface name, since getifaddrs lists one entry per address and
    // an interface with several addresses would repeat the lookup.
    QHash<QByteArray, int> indexes;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return r;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // Skips entries without an address and every non-IPv4 entry, such as the IPv6 or
        // link-level entries of the same interface.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const QByteArray name(i->ifa_name);
        auto index = indexes.find(name);
        if (index == indexes.end())
            index = indexes.insert(name, static_cast<int>(::if_nametoindex(i->ifa_name)));
        sockaddr_in sa;
        // The copy reads the address as a sockaddr_in without accessing the sockaddr through a
        // pointer of another type.
        std::memcpy(&sa, i->ifa_addr, sizeof sa);
        r.insert(sa.sin_addr.s_addr, *index);
    }
    ::freeifaddrs(list);
    return r;
}

} // namespace

// The layout repeats the request's lead bytes. The signature is little-endian in 0..1, so 0x00F2
// gives F2 00. Facility is in 2 and cmdType in 3. Address, mask and gateway follow at 4, 8 and 12,
// the MAC at 16..21 and the controller type at 22. The rest stays zero.
QByteArray SimUdp::findAnswer(const UdpCtrl& c, bool longForm) {
    QByteArray b(longForm ? 151 : 38, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = static_cast<uint8_t>(c.signature & 0xFF);
    p[1] = static_cast<uint8_t>(c.signature >> 8);
    p[2] = c.facility;
    p[3] = c.cmdType;
    // answerAddress lets a controller claim an address other than the one it sends from; an empty
    // one falls back to address.
    const uint32_t ip = toAddr(c.answerAddress.isEmpty() ? c.address : c.answerAddress);
    const uint32_t mask = toAddr(c.netMask);
    const uint32_t gw = toAddr(c.gateway);
    std::memcpy(p + 4, &ip, 4); // network byte order: first octet first
    std::memcpy(p + 8, &mask, 4);
    std::memcpy(p + 12, &gw, 4);
    std::memcpy(p + 16, c.mac, 6);
    p[22] = c.ctrlType;
    // Only the short form carries the card capacity, little-endian at 30..33: 0x00012345 gives 45
    // 23 01 00.
    if (!longForm) {
        for (int i = 0; i < 4; ++i)
            p[30 + i] = static_cast<uint8_t>(c.cardCapacity >> (8 * i));
    }
    return b;
}

// Uses the rig's controllers' namespace and its isolation check. The lambda keeps a reference to
// rig, so the rig must outlive this object.
SimUdp::SimUdp(const netrig::Rig& rig, uint16_t port, uint16_t portEx)
    : SimUdp(
          rig.ctrlNetns(), [&rig](QString* why) { return rig.isolated(why); }, port, portEx) {}

SimUdp::SimUdp(int netnsFd, std::function<bool(QString*)> isolated, uint16_t port, uint16_t portEx)
    : FNetns(netnsFd), FIsolated(std::move(isolated)), FPort(port), FPortEx(portEx) {}

// Stopping joins the thread before the members it uses are destroyed.
SimUdp::~SimUdp() {
    stop();
}

// A second call while running returns true without restarting. Otherwise the call blocks until
// run() has reported through the promise, so on true both listeners are bound and requests are
// answered from then on.
bool SimUdp::start(QString* why) {
    if (FThread.joinable())
        return true;
    FStop = false;
    // The eventfd is created before the thread, so that stop() and sendFrom() can wake the poll
    // loop.
    FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::promise<QString> ready;
    std::future<QString> result = ready.get_future();
    // ready lives in this frame; capturing it by reference holds because result.get() below does
    // not return until run() has set the value.
    FThread = std::thread([this, &ready] { run(&ready); });
    const QString err = result.get();
    // On failure run() has already returned after set_value, so join returns promptly. The eventfd
    // is closed so that a later start() makes a fresh one.
    if (!err.isEmpty()) {
        FThread.join();
        ::close(FWake);
        FWake = -1;
        if (why)
            *why = err;
        return false;
    }
    return true;
}

void SimUdp::stop() {
    if (!FThread.joinable())
        return;
    // The flag is set before the eventfd write, so a poll blocked with no timeout (-1) returns and
    // the loop sees the flag on its next check.
    FStop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(FWake, &one, sizeof one);
    FThread.join();
    ::close(FWake);
    FWake = -1;
}

void SimUdp::run(std::promise<QString>* ready) {
    // setns moves only this thread, so the caller's namespace is untouched. With FNetns at -1 the
    // thread stays in the namespace it was started from.
    if (FNetns >= 0 && ::setns(FNetns, CLONE_NEWNET) != 0) {
        ready->set_value(sysErr("setns"));
        return;
    }
    QString why;
    // Nothing is bound unless the isolation check runs inside the namespace and passes. A missing
    // check counts as a failure.
    if (!FIsolated || !FIsolated(&why)) {
        if (why.isEmpty())
            why = QStringLiteral("no isolation check");
        ready->set_value(why);
        return;
    }
    FSock = openListener(FPort, &why);
    // The long port is tried only when the short one succeeded. On either failure both descriptors
    // end at -1 before the result is reported.
    FSockEx = FSock >= 0 ? openListener(FPortEx, &why) : -1;
    if (FSockEx < 0) {
        if (FSock >= 0)
            ::close(FSock);
        FSock = -1;
        ready->set_value(why);
        return;
    }
    // An empty string tells start() that it succeeded. ready must not be touched after this, since
    // start() returns and its frame goes away.
    ready->set_value(QString());

    while (!FStop) {
        // wait is the poll timeout. It is -1, blocking until a datagram or wake-up, when nothing
        // is pending, and otherwise the whole milliseconds until the earliest send. A send due in
        // 2.5 ms gives 2; an overdue one gives 0.
        int wait = -1;
        {
            std::lock_guard lock(FLock);
            if (!FPending.empty()) {
                auto next = FPending.front().due;
                // FPending is unordered, being appended by both answer() and sendFrom(), so the
                // earliest due time is found by a scan.
                for (const Pending& p : FPending)
                    next = std::min(next, p.due);
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now())
                        .count();
                wait = ms > 0 ? static_cast<int>(ms) : 0;
            }
        }
        pollfd fds[3] = {{FSock, POLLIN, 0}, {FSockEx, POLLIN, 0}, {FWake, POLLIN, 0}};
        // A new pending send wakes the loop through FWake as well.
        const int r = ::poll(fds, 3, wait);
        // EINTR just reruns the loop; any other poll error ends the thread, which then closes both
        // sockets.
        if (r < 0 && errno != EINTR)
            break;
        // Reading resets the eventfd counter so that the next poll blocks again.
        if (fds[2].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] const ssize_t n = ::read(FWake, &v, sizeof v);
        }
        if (fds[0].revents & POLLIN)
            handle(FSock, FPort);
        if (fds[1].revents & POLLIN)
            handle(FSockEx, FPortEx);
        // Runs on every pass, so replies queued by the handlers above with zero delay leave in the
        // same pass, and timed ones leave once poll times out.
        sendDue();
    }
    ::close(FSock);
    ::close(FSockEx);
    FSock = FSockEx = -1;
}

void SimUdp::handle(int sock, uint16_t port) {
    // Reads until recvmsg fails, which on this non-blocking socket happens once its queue is
    // empty, so one POLLIN serves a whole burst.
    for (;;) {
        char buf[2048];
        char ctrl[256];
        sockaddr_in from{};
        iovec iov{buf, sizeof buf};
        msghdr m{};
        m.msg_name = &from;
        m.msg_namelen = sizeof from;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = ctrl;
        m.msg_controllen = sizeof ctrl;
        const ssize_t n = ::recvmsg(sock, &m, 0);
        if (n < 0)
            return; // drained
        // dst and ifIndex stay 0 when no IP_PKTINFO record came, which rec.to then shows as
        // 0.0.0.0.
        uint32_t dst = 0;
        int ifIndex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                dst = info.ipi_addr.s_addr;
                ifIndex = info.ipi_ifindex;
            }
        }
        UdpReceived rec;
        rec.data = QByteArray(buf, static_cast<qsizetype>(n));
        rec.from = toText(from.sin_addr.s_addr);
        rec.fromPort = ntohs(from.sin_port);
        rec.to = toText(dst);
        rec.port = port;
        char name[IF_NAMESIZE] = {};
        if (ifIndex > 0 && ::if_indextoname(static_cast<unsigned>(ifIndex), name))
            rec.ifName = QString::fromLatin1(name);
        // Replies are queued before the datagram is recorded, so a test woken by waitReceived
        // already finds its replies scheduled.
        answer(rec, dst, ifIndex, port);
        {
            std::lock_guard lock(FLock);
            FReceived.append(rec);
        }
        // Notifies outside the lock; waitReceived rechecks the count under it.
        FArrived.notify_all();
    }
}

void SimUdp::answer(const UdpReceived& rec, uint32_t dst, int ifIndex, uint16_t port) {
    const QByteArray& d = rec.data;
    const auto* p = reinterpret_cast<const uint8_t*>(d.constData());
    // Only well-formed requests are answered: signature F1 00 and command type 1.
    if (d.size() < 6 || p[0] != 0xF1 || p[1] != 0x00 || p[3] != 1)
        return;
    // Request kinds are told apart by port, size and byte 2. Thirty-eight bytes on FPort is a
    // short find, 151 bytes on FPortEx a long find, and 6 bytes on FPort a port-state request. A
    // 38-byte request arriving on FPortEx matches none and is ignored.
    const bool findShort = port == FPort && d.size() == 38 && p[2] == 1;
    const bool findLong = port == FPortEx && d.size() == 151 && p[2] == 1;
    const bool portState = port == FPort && d.size() == 6 && p[2] == 2;
    if (!findShort && !findLong && !portState)
        return;

    // Read afresh for each request, so addresses added after start() are seen. A destination that
    // is not one of them is taken as a broadcast.
    const QHash<uint32_t, int> local = localAddresses();
    const bool broadcast = !local.contains(dst);
    // Replies go back to the request's sender address and port.
    const uint32_t to = ::inet_addr(rec.from.toLatin1().constData());
    const auto now = Clock::now();
    std::lock_guard lock(FLock);
    for (const UdpCtrl& c : FCtrls) {
        const uint32_t own = toAddr(c.address);
        // A broadcast is answered by the controllers whose own address sits on the interface it
        // arrived on. A directed request is answered only by the controller owning the
        // destination. answersEverything bypasses both.
        const bool addressed =
            c.answersEverything || (broadcast ? local.value(own, -1) == ifIndex : own == dst);
        if (!addressed)
            continue;
        QList<QByteArray> out;
        if (findShort && c.answersShort) {
            QByteArray a = findAnswer(c, false);
            // resize trims or zero-pads to the configured length; shortLength 20 sends only the
            // first 20 bytes.
            a.resize(c.shortLength, '\0');
            out.append(a);
        } else if (findLong && c.answersLong) {
            QByteArray a = findAnswer(c, true);
            a.resize(c.longLength, '\0');
            out.append(a);
        } else if (portState && !broadcast) {
            out = c.portStateAnswers;
        }
        for (const QByteArray& a : out) {
            Pending pd;
            pd.due = now + std::chrono::milliseconds(c.delayMs);
            pd.from = own;
            // fromPort 0 replies from the port the request came in on, which sendOne maps to that
            // listening socket.
            pd.fromPort = c.fromPort ? c.fromPort : port;
            pd.to = to;
            pd.toPort = rec.fromPort;
            pd.data = a;
            FPending.push_back(pd);
        }
    }
}

void SimUdp::sendDue() {
    std::vector<Pending> due;
    {
        std::lock_guard lock(FLock);
        const auto now = Clock::now();
        // Keep the order in which they were scheduled among those due.
        std::vector<Pending> later;
        for (Pending& p : FPending)
            (p.due <= now ? due : later).push_back(std::move(p));
        FPending.swap(later);
    }
    // Sends happen after the lock is released, so the test thread is not held up by sendOne's
    // retries.
    for (const Pending& p : due)
        sendOne(p);
}

void SimUdp::sendOne(const Pending& p) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(p.toPort);
    to.sin_addr.s_addr = p.to;
    // A source port equal to a listening port uses that listening socket; any other port gets a
    // fresh socket below.
    const int sock = p.fromPort == FPort ? FSock : p.fromPort == FPortEx ? FSockEx : -1;
    if (sock < 0) {
        // From a port of its own: a socket bound to the sender's address and that port.
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (s < 0)
            return;
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(p.fromPort);
        sa.sin_addr.s_addr = p.from;
        // Binding to the controller's address fixes the datagram's source. When the bind fails the
        // datagram is dropped without being counted.
        if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(s);
            return;
        }
        // Counted before it leaves, so that whoever has taken it sees the count raised.
        ++FSent;
        if (::sendto(s, p.data.constData(), static_cast<std::size_t>(p.data.size()), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            --FSent;
        ::close(s);
        return;
    }
    // Through the listening socket, with the controller's address as the source.
    alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{const_cast<char*>(p.data.constData()), static_cast<std::size_t>(p.data.size())};
    msghdr m{};
    m.msg_name = &to;
    m.msg_namelen = sizeof to;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = ctrl;
    m.msg_controllen = sizeof ctrl;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = p.from;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    ++FSent; // before it leaves, as above
    // Retries up to 100 times with 1 ms pauses, about 100 ms in all, while the send queue is full.
    // Other errors give up at once, and any failure takes back the count raised before.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::sendmsg(sock, &m, 0) >= 0)
            return;
        if (errno != EAGAIN && errno != ENOBUFS)
            break;
        ::usleep(1000); // the non-blocking socket's send queue is full for a moment
    }
    --FSent;
}

void SimUdp::setControllers(const QList<UdpCtrl>& ctrls) {
    std::lock_guard lock(FLock);
    // answer() reads the list under the same lock, so a replaced list applies from the next
    // request on.
    FCtrls = ctrls;
}

void SimUdp::addController(const UdpCtrl& ctrl) {
    std::lock_guard lock(FLock);
    FCtrls.append(ctrl);
}

void SimUdp::sendFrom(const QString& from, uint16_t fromPort, const QString& to, uint16_t toPort,
                      const QByteArray& data, int delayMs) {
    Pending p;
    // The delay counts from this call, not from when the thread next runs.
    p.due = Clock::now() + std::chrono::milliseconds(delayMs);
    p.from = toAddr(from);
    p.to = toAddr(to);
    p.toPort = toPort;
    p.data = data;
    {
        std::lock_guard lock(FLock);
        p.fromPort = fromPort;
        FPending.push_back(p);
    }
    const uint64_t one = 1;
    // Before start() FWake is -1 and the entry just waits in the queue; the loop sends it once it
    // runs.
    if (FWake >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(FWake, &one, sizeof one);
    }
}

QList<UdpReceived> SimUdp::received() const {
    std::lock_guard lock(FLock);
    // Returns a copy taken under the lock, so the caller can read it while datagrams keep
    // arriving.
    return FReceived;
}

void SimUdp::clearReceived() {
    std::lock_guard lock(FLock);
    FReceived.clear();
}

bool SimUdp::waitReceived(int count, int timeoutMs) const {
    std::unique_lock lock(FLock);
    // The predicate is checked first, so datagrams already recorded count; clearReceived() lowers
    // the count again.
    return FArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FReceived.size() >= count; });
}

} // namespace sim
