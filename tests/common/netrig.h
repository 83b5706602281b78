// The UDP test rig: two private network namespaces joined by veth pairs, one for the program
// under test and one for simulated controllers. Nothing of it is visible outside this process,
// and the kernel removes both namespaces, with every link in them, when the process ends.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace netrig {

// One veth pair: the program's end and the controllers' end, each with its addresses, written
// "a.b.c.d/prefix" (a plain "a.b.c.d" means /24).
struct Link {
    QStringList programAddrs;
    QStringList ctrlAddrs;
};

// The layout most tests need: one link, the program at 10.77.1.1, controllers at 10.77.1.10 and
// 10.77.1.11.
std::vector<Link> defaultLinks();

class Rig {
public:
    // The rig of this process, made on first use: the calling thread (the tests' main thread)
    // moves into a network namespace of its own, and a second one is made for the controllers.
    // The layout is defaultLinks() until setLinks() changes it. nullptr, with the reason in
    // `why`, when namespaces cannot be made here.
    static Rig* get(QString* why = nullptr);

    // Replaces every link by `links`. The names of the interfaces are the rig's own.
    bool setLinks(const std::vector<Link>& links, QString* why = nullptr);
    const std::vector<Link>& links() const { return FLinks; }
    // Brings the program's end of link i up or down (an interface that goes away).
    bool setProgramLinkUp(int i, bool up, QString* why = nullptr);

    // The interface names of link i: the program's end and the controllers' end.
    static QString programIfName(int i);
    static QString ctrlIfName(int i);

    // The controllers' namespace, as a descriptor for setns(); owned by the rig.
    int ctrlNetns() const { return FCtrlNs; }

    // Whether the calling thread is in one of the rig's namespaces and sees there no interface
    // but loopback and the rig's own. Every sender checks this before its first datagram.
    bool isolated(QString* why = nullptr) const;

    // Runs `fn` on a helper thread inside the controllers' namespace and waits for it.
    bool runInCtrlNetns(const std::function<void()>& fn, QString* why = nullptr) const;

    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

private:
    Rig() = default;
    bool build(QString* why);
    void removeLinks();

    int FProgramNs = -1;
    int FCtrlNs = -1;
    int FNlProgram = -1;  // netlink socket in the program's namespace
    int FNlCtrl = -1;     // netlink socket in the controllers' namespace
    int FMonProgram = -1; // link-state notifications of the program's namespace
    int FMonCtrl = -1;    // and of the controllers' namespace
    unsigned long FProgramIno = 0;
    unsigned long FCtrlIno = 0;
    std::vector<Link> FLinks;
};

// The inode of the calling thread's network namespace (0 when it cannot be read).
unsigned long currentNetnsIno();

} // namespace netrig

// In a test: the rig, or the test is skipped when namespaces cannot be made on this machine
// (it fails instead when CI is set, since CI runs as root). Also fails when the calling thread is
// not isolated.
#define NETRIG_GET(var)                                                                            \
    netrig::Rig* var = nullptr;                                                                    \
    do {                                                                                           \
        QString why_;                                                                              \
        var = netrig::Rig::get(&why_);                                                             \
        if (!var) {                                                                                \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                FAIL() << "no UDP rig: " << why_.toStdString();                                    \
            GTEST_SKIP() << "no UDP rig: " << why_.toStdString();                                  \
        }                                                                                          \
        ASSERT_TRUE(var->isolated(&why_)) << why_.toStdString();                                   \
    } while (0)
