/*
 * Builds the UDP test rig over route netlink. NlMsg assembles one request in a fixed buffer, and
 * nlTalk sends it and reads replies until the matching acknowledgement. Small wrappers look up,
 * create, raise, address and delete links. Rig::get builds one process-wide rig under a lock and
 * remembers a failure so later calls do not retry. build moves the calling thread into the
 * program's namespace and makes the controllers' namespace on a helper thread, keeping a command
 * socket and a link-monitor socket in each. setLinks then creates the veth pairs and waits on both
 * monitors until every end reports operational.
 */
#include "netrig.h"

#include "testenv.h"

#include <QSet>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace netrig {

namespace {

// Formats a failing call as "what: message", with the message text for the errno value `err`.
QString sysErr(const char* what, int err) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(err));
}

// ---------------------------------------------------------------------------------------------
// A small route-netlink client: requests with an acknowledgement, one at a time.
// ---------------------------------------------------------------------------------------------
class NlMsg {
public:
    // Every request asks for an acknowledgement; `flags` adds request-specific ones such as
    // NLM_F_CREATE. The length starts at the bare header and grows with each body and attribute
    // appended.
    NlMsg(uint16_t type, uint16_t flags) {
        std::memset(FBuf, 0, sizeof FBuf);
        hdr()->nlmsg_len = NLMSG_LENGTH(0);
        hdr()->nlmsg_type = type;
        hdr()->nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    }
    nlmsghdr* hdr() { return reinterpret_cast<nlmsghdr*>(FBuf); }
    // The next free byte: the current length rounded up to netlink alignment, so every appended
    // part starts aligned.
    void* tail() { return FBuf + NLMSG_ALIGN(hdr()->nlmsg_len); }
    // Reserves a T-sized body at the tail and returns it for filling; it is already zero, since
    // the constructor cleared the whole buffer.
    template <class T> T* body() {
        T* p = static_cast<T*>(tail());
        hdr()->nlmsg_len = NLMSG_ALIGN(hdr()->nlmsg_len) + sizeof(T);
        return p;
    }
    // The length grows by the attribute's aligned size: a 3-byte payload gives rta_len 7 and
    // advances the message by 8 bytes.
    void attr(uint16_t type, const void* data, std::size_t len) {
        auto* a = static_cast<rtattr*>(tail());
        a->rta_type = type;
        a->rta_len = static_cast<uint16_t>(RTA_LENGTH(len));
        if (len)
            std::memcpy(RTA_DATA(a), data, len);
        hdr()->nlmsg_len = NLMSG_ALIGN(hdr()->nlmsg_len) + RTA_ALIGN(a->rta_len);
    }
    void attrStr(uint16_t type, const QString& s) {
        const QByteArray b = s.toLatin1();
        // The terminating zero is counted in the length, so "rigp0" takes 6 bytes of payload.
        attr(type, b.constData(), static_cast<std::size_t>(b.size()) + 1);
    }
    void attrU32(uint16_t type, uint32_t v) { attr(type, &v, sizeof v); }
    // Opens a nested attribute as an empty one and returns it; endNest() must follow once its
    // children are appended, or its length covers only its own header.
    rtattr* nest(uint16_t type) {
        auto* a = static_cast<rtattr*>(tail());
        attr(type, nullptr, 0);
        return a;
    }
    void endNest(rtattr* a) {
        // The length becomes the distance from the nest's start to the current tail, covering
        // every attribute appended since nest().
        a->rta_len =
            static_cast<uint16_t>(reinterpret_cast<char*>(tail()) - reinterpret_cast<char*>(a));
    }

private:
    alignas(nlmsghdr) char FBuf[1024];
};

// `groups` 0 gives a socket for requests only; RTMGRP_LINK gives one that also receives link
// notifications. Returns -1 on failure.
int nlOpen(uint32_t groups = 0) {
    const int s = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (s < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Sends one request and reads until its acknowledgement. A reply of type `replyType` is handed
// to `onReply`. Returns 0 or the negative error of the acknowledgement.
int nlTalk(int s, NlMsg& m, uint16_t replyType = 0,
           const std::function<void(nlmsghdr*)>& onReply = {}) {
    // One counter shared by every call, so each request gets a fresh sequence number and late
    // replies to earlier requests are skipped.
    static uint32_t seq = 1;
    m.hdr()->nlmsg_seq = ++seq;
    if (::send(s, m.hdr(), m.hdr()->nlmsg_len, 0) < 0)
        return -errno;
    alignas(nlmsghdr) char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        int left = static_cast<int>(n);
        // One recv may hold several messages; each is walked, and those with another sequence
        // number are ignored.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != m.hdr()->nlmsg_seq)
                continue;
            // The acknowledgement ends the exchange: its error field is 0 on success or a negative
            // errno.
            if (h->nlmsg_type == NLMSG_ERROR)
                return static_cast<nlmsgerr*>(NLMSG_DATA(h))->error;
            if (h->nlmsg_type == replyType && onReply)
                onReply(h);
        }
    }
}

// The index comes from the RTM_NEWLINK reply. A refused lookup returns the negative error, and no
// reply before the acknowledgement leaves 0.
int linkIndex(int s, const QString& name) {
    NlMsg m(RTM_GETLINK, 0);
    auto* ifi = m.body<ifinfomsg>();
    ifi->ifi_family = AF_UNSPEC;
    m.attrStr(IFLA_IFNAME, name);
    int index = 0;
    const int rc = nlTalk(s, m, RTM_NEWLINK, [&](nlmsghdr* h) {
        index = static_cast<ifinfomsg*>(NLMSG_DATA(h))->ifi_index;
    });
    return rc < 0 ? rc : index;
}

int setLinkUp(int s, int index, bool up = true) {
    NlMsg m(RTM_NEWLINK, 0);
    auto* ifi = m.body<ifinfomsg>();
    ifi->ifi_family = AF_UNSPEC;
    ifi->ifi_index = index;
    ifi->ifi_flags = up ? IFF_UP : 0;
    // ifi_change limits the change to IFF_UP, so the link's other flags stay as they are.
    ifi->ifi_change = IFF_UP;
    return nlTalk(s, m);
}

int deleteLink(int s, int index) {
    NlMsg m(RTM_DELLINK, 0);
    auto* ifi = m.body<ifinfomsg>();
    ifi->ifi_family = AF_UNSPEC;
    ifi->ifi_index = index;
    return nlTalk(s, m);
}

// A veth pair whose peer lands in the namespace `peerNs` at once.
// The two ends get different interface numbers: the kernel handles the state changes of a link
// whose number equals its peer's only once a second, which would leave a fresh link dropping
// what is sent on it for up to a second.
int createVeth(int s, const QString& name, int index, const QString& peer, int peerIndex,
               int peerNs) {
    // NLM_F_EXCL makes the request fail when the link already exists; setLinks removes its
    // previous links before creating new ones.
    NlMsg m(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL);
    auto* ifi = m.body<ifinfomsg>();
    ifi->ifi_family = AF_UNSPEC;
    ifi->ifi_index = index;
    m.attrStr(IFLA_IFNAME, name);
    // The nesting is IFLA_LINKINFO, then IFLA_INFO_DATA, then VETH_INFO_PEER, which holds the
    // peer's own ifinfomsg and attributes.
    rtattr* info = m.nest(IFLA_LINKINFO);
    m.attrStr(IFLA_INFO_KIND, QStringLiteral("veth"));
    rtattr* data = m.nest(IFLA_INFO_DATA);
    rtattr* peerInfo = m.nest(VETH_INFO_PEER);
    auto* pifi = m.body<ifinfomsg>();
    pifi->ifi_family = AF_UNSPEC;
    pifi->ifi_index = peerIndex;
    m.attrStr(IFLA_IFNAME, peer);
    // The peer is created directly in the namespace behind the descriptor `peerNs`.
    m.attrU32(IFLA_NET_NS_FD, static_cast<uint32_t>(peerNs));
    // Closed innermost first, so each outer length includes the inner nests.
    m.endNest(peerInfo);
    m.endNest(data);
    m.endNest(info);
    return nlTalk(s, m);
}

// The operational state "up" of a link (RFC 2863; <linux/if.h> clashes with <net/if.h>).
constexpr uint8_t OperUp = 6;

// Drops the link notifications that have queued up so far.
void drainMonitor(int mon) {
    alignas(nlmsghdr) char buf[16384];
    // Reads without waiting until the queue is empty; ENOBUFS (notifications lost to an overflow)
    // and EINTR keep the loop going.
    while (::recv(mon, buf, sizeof buf, MSG_DONTWAIT) > 0 || errno == ENOBUFS || errno == EINTR) {
    }
}

// Waits until the monitor has reported every link of `indexes` operational. The kernel reports
// that only after the link's queue is active, so from then on nothing sent on it is dropped.
bool waitOperational(int mon, QSet<int> indexes, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(nlmsghdr) char buf[16384];
    // Works on its own copy of `indexes`, removing a link once a notification shows its
    // operational state up. It returns false when the deadline passes first.
    while (!indexes.isEmpty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return false;
        pollfd p{mon, POLLIN, 0};
        // A timed-out or interrupted poll loops back to recompute the time left, which ends the
        // wait at the deadline.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        const ssize_t n = ::recv(mon, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0)
            continue;
        int len = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type != RTM_NEWLINK)
                continue;
            const auto* ifi = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
            // The attributes follow the ifinfomsg; IFLA_PAYLOAD gives their total length.
            int alen = static_cast<int>(IFLA_PAYLOAD(h));
            for (auto* a = IFLA_RTA(ifi); RTA_OK(a, alen); a = RTA_NEXT(a, alen))
                if (a->rta_type == IFLA_OPERSTATE &&
                    *static_cast<const uint8_t*>(RTA_DATA(a)) == OperUp)
                    indexes.remove(ifi->ifi_index);
        }
    }
    return true;
}

bool parseCidr(const QString& text, in_addr& addr, int& prefix) {
    const QStringList parts = text.split(QLatin1Char('/'));
    prefix = 24;
    if (parts.size() > 2)
        return false;
    if (parts.size() == 2) {
        bool ok = false;
        prefix = parts[1].toInt(&ok);
        if (!ok || prefix < 1 || prefix > 32)
            return false;
    }
    return ::inet_pton(AF_INET, parts[0].toLatin1().constData(), &addr) == 1;
}

int addAddress(int s, int index, const QString& cidr) {
    in_addr a{};
    int prefix = 24;
    if (!parseCidr(cidr, a, prefix))
        return -EINVAL;
    NlMsg m(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL);
    auto* ifa = m.body<ifaddrmsg>();
    ifa->ifa_family = AF_INET;
    ifa->ifa_prefixlen = static_cast<unsigned char>(prefix);
    ifa->ifa_scope = RT_SCOPE_UNIVERSE;
    ifa->ifa_index = static_cast<unsigned>(index);
    m.attr(IFA_LOCAL, &a, sizeof a);
    m.attr(IFA_ADDRESS, &a, sizeof a);
    const uint32_t hostMask = prefix == 32 ? 0 : (0xFFFFFFFFu >> prefix);
    in_addr brd{};
    brd.s_addr = a.s_addr | htonl(hostMask);
    m.attr(IFA_BROADCAST, &brd, sizeof brd);
    return nlTalk(s, m);
}

// Best effort: answers from addresses outside the program's subnets must not be dropped by
// reverse-path filtering, which a new namespace may inherit from the machine.
void relaxReversePathFilter() {
    for (const char* p :
         {"/proc/sys/net/ipv4/conf/all/rp_filter", "/proc/sys/net/ipv4/conf/default/rp_filter"}) {
        // Acts on the namespace of the calling thread; a failed open or write is ignored.
        const int fd = ::open(p, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "0", 1);
            ::close(fd);
        }
    }
}

int openThreadNetns() {
    // thread-self rather than self, since build opens this on a helper thread that sits in another
    // namespace than the main thread.
    return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

// The single rig of the process, guarded by GRigLock. GRigFailed and GRigWhy keep a failed build,
// so every later get() returns nullptr with the same reason.
std::mutex GRigLock;
std::unique_ptr<Rig> GRig;
bool GRigFailed = false;
QString GRigWhy;

} // namespace

unsigned long currentNetnsIno() {
    struct stat st {};
    // The inode identifies a network namespace: threads in the same namespace see the same number.
    if (::stat("/proc/thread-self/ns/net", &st) != 0)
        return 0;
    return static_cast<unsigned long>(st.st_ino);
}

std::vector<Link> defaultLinks() {
    return {Link{{QStringLiteral("10.77.1.1/24")},
                 {QStringLiteral("10.77.1.10/24"), QStringLiteral("10.77.1.11/24")}}};
}

QString Rig::programIfName(int i) {
    return QStringLiteral("rigp%1").arg(i);
}

QString Rig::ctrlIfName(int i) {
    return QStringLiteral("rigc%1").arg(i);
}

Rig* Rig::get(QString* why) {
    std::lock_guard lock(GRigLock);
    if (!GRig && !GRigFailed) {
        // A rig whose build fails is destroyed at the end of this block, and its destructor closes
        // whatever descriptors it had opened.
        std::unique_ptr<Rig> rig(new Rig);
        if (rig->build(&GRigWhy))
            GRig = std::move(rig);
        else
            GRigFailed = true;
    }
    // `why` is filled only when there is no rig.
    if (!GRig && why)
        *why = GRigWhy;
    return GRig.get();
}

bool Rig::build(QString* why) {
    const unsigned long outer = currentNetnsIno();
    if (!testenv::enterPrivateNetwork(why))
        return false;
    FProgramIno = currentNetnsIno();
    // Comparing the inodes before and after proves this thread really moved into a new namespace.
    if (FProgramIno == 0 || FProgramIno == outer) {
        *why = QStringLiteral("the private network namespace could not be entered");
        return false;
    }
    relaxReversePathFilter();
    FProgramNs = openThreadNetns();
    FNlProgram = nlOpen();
    FMonProgram = nlOpen(RTMGRP_LINK);
    if (FProgramNs < 0 || FNlProgram < 0 || FMonProgram < 0) {
        *why = sysErr("program namespace", errno);
        return false;
    }
    // The controllers' namespace is made on a helper thread, so this thread never leaves its own.
    int err = 0;
    // The unshare moves only the helper thread. The descriptor and sockets opened there keep the
    // controllers' namespace alive and working after the thread ends.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            err = errno;
            return;
        }
        FCtrlIno = currentNetnsIno();
        relaxReversePathFilter();
        FCtrlNs = openThreadNetns();
        FNlCtrl = nlOpen();
        FMonCtrl = nlOpen(RTMGRP_LINK);
        if (FCtrlNs < 0 || FNlCtrl < 0 || FMonCtrl < 0)
            err = errno ? errno : EIO;
    }).join();
    if (err != 0) {
        *why = sysErr("controllers' namespace", err);
        return false;
    }
    // The controllers' namespace starts with loopback down and is raised here over netlink;
    // enterPrivateNetwork already raised the program's.
    const int lo = linkIndex(FNlCtrl, QStringLiteral("lo"));
    if (lo <= 0 || setLinkUp(FNlCtrl, lo) < 0) {
        *why = QStringLiteral("loopback of the controllers' namespace");
        return false;
    }
    return setLinks(defaultLinks(), why);
}

void Rig::removeLinks() {
    for (std::size_t i = 0; i < FLinks.size(); ++i) {
        // Links are found by name in the program's namespace; deleting one end of a veth pair
        // removes both.
        const int index = linkIndex(FNlProgram, programIfName(static_cast<int>(i)));
        if (index > 0)
            deleteLink(FNlProgram, index); // takes its peer with it
    }
    FLinks.clear();
}

bool Rig::setLinks(const std::vector<Link>& links, QString* why) {
    removeLinks();
    auto fail = [&](const QString& what, int rc) {
        if (why)
            *why = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(-rc));
        return false;
    };
    // Old notifications are dropped first, so the waits below see only state changes made by this
    // call.
    drainMonitor(FMonProgram);
    drainMonitor(FMonCtrl);
    QSet<int> programUp;
    QSet<int> ctrlUp;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const QString p = programIfName(static_cast<int>(i));
        const QString c = ctrlIfName(static_cast<int>(i));
        // The fixed numbers 1000+i and 2000+i keep each end's number distinct from its peer's.
        int rc = createVeth(FNlProgram, p, 1000 + static_cast<int>(i), c,
                            2000 + static_cast<int>(i), FCtrlNs);
        if (rc < 0)
            return fail(QStringLiteral("creating ") + p, rc);
        // Recorded as soon as the pair exists, so a later failure still leaves it in FLinks for
        // removeLinks() to delete.
        FLinks.push_back(links[i]);
        const int pi = linkIndex(FNlProgram, p);
        const int ci = linkIndex(FNlCtrl, c);
        if (pi <= 0 || ci <= 0)
            return fail(QStringLiteral("finding ") + p, pi <= 0 ? pi : ci);
        for (const QString& a : links[i].programAddrs)
            if ((rc = addAddress(FNlProgram, pi, a)) < 0)
                return fail(p + QLatin1Char(' ') + a, rc);
        for (const QString& a : links[i].ctrlAddrs)
            if ((rc = addAddress(FNlCtrl, ci, a)) < 0)
                return fail(c + QLatin1Char(' ') + a, rc);
        if ((rc = setLinkUp(FNlCtrl, ci)) < 0 || (rc = setLinkUp(FNlProgram, pi)) < 0)
            return fail(QStringLiteral("bringing up ") + p, rc);
        programUp.insert(pi);
        ctrlUp.insert(ci);
    }
    // Each namespace has its own monitor, so both sets are waited on, at most 5 s each.
    if (!waitOperational(FMonProgram, programUp, 5000) || !waitOperational(FMonCtrl, ctrlUp, 5000))
        return fail(QStringLiteral("waiting for the links"), -ETIMEDOUT);
    return true;
}

bool Rig::setProgramLinkUp(int i, bool up, QString* why) {
    const int index = linkIndex(FNlProgram, programIfName(i));
    drainMonitor(FMonProgram);
    // A lookup that found nothing (0) becomes -ENODEV; a negative lookup error passes through
    // unchanged.
    int rc = index > 0 ? setLinkUp(FNlProgram, index, up) : (index < 0 ? index : -ENODEV);
    // Only raising waits for the operational state; lowering returns once the kernel acknowledged.
    if (rc >= 0 && up && !waitOperational(FMonProgram, {index}, 5000))
        rc = -ETIMEDOUT;
    if (rc < 0 && why)
        *why = programIfName(i) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(-rc));
    return rc >= 0;
}

bool Rig::isolated(QString* why) const {
    const unsigned long ino = currentNetnsIno();
    QString prefix;
    // The thread's namespace decides the expected names: rigp ends in the program's namespace,
    // rigc ends in the controllers'.
    if (ino != 0 && ino == FProgramIno)
        prefix = QStringLiteral("rigp");
    else if (ino != 0 && ino == FCtrlIno)
        prefix = QStringLiteral("rigc");
    else {
        if (why)
            *why = QStringLiteral("this thread is not in a namespace of the rig");
        return false;
    }
    QSet<QString> own{QStringLiteral("lo")};
    for (std::size_t i = 0; i < FLinks.size(); ++i)
        own.insert(prefix + QString::number(i));
    struct if_nameindex* names = ::if_nameindex();
    if (!names) {
        if (why)
            *why = sysErr("if_nameindex", errno);
        return false;
    }
    QString stranger;
    // The list ends at the entry with index 0; when several names are unknown, the last one found
    // is reported.
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
        if (!own.contains(QString::fromLocal8Bit(n->if_name)))
            stranger = QString::fromLocal8Bit(n->if_name);
    ::if_freenameindex(names);
    if (!stranger.isEmpty()) {
        if (why)
            *why = QStringLiteral("interface %1 was not made by the rig").arg(stranger);
        return false;
    }
    return true;
}

bool Rig::runInCtrlNetns(const std::function<void()>& fn, QString* why) const {
    int err = 0;
    // setns on a fresh thread moves only that thread, so the caller's namespace never changes;
    // `err` is read only after join().
    std::thread([&] {
        if (::setns(FCtrlNs, CLONE_NEWNET) != 0) {
            err = errno;
            return;
        }
        fn();
    }).join();
    if (err != 0 && why)
        *why = sysErr("setns", err);
    return err == 0;
}

Rig::~Rig() {
    // A negative FNlProgram means build stopped before the program's socket existed, so there are
    // no links to remove.
    if (FNlProgram >= 0)
        removeLinks();
    for (int fd : {FNlProgram, FNlCtrl, FMonProgram, FMonCtrl, FProgramNs, FCtrlNs})
        if (fd >= 0)
            ::close(fd);
}

} // namespace netrig
