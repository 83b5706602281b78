// The UDP side of the simulated controllers: discovery answers (38 and 151 bytes) and port-state
// answers, sent by script from the controllers' addresses in the rig's controllers' namespace, and
// a record of every datagram that arrived. Runs on a thread of its own, so the code under test may
// block on its sockets in the main thread.
#pragma once

#include "netrig.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {

// One simulated controller as the UDP exchanges see it.
struct UdpCtrl {
    // Its own address in the controllers' namespace: answers to broadcasts that arrive on its
    // interface, answers to datagrams sent to it, and sends from it.
    QString address;

    // What its discovery answers carry.
    uint8_t ctrlType = 16;
    uint32_t cardCapacity = 0;
    uint8_t mac[6] = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    QString netMask = QStringLiteral("255.255.255.0");
    QString gateway = QStringLiteral("0.0.0.0");
    QString answerAddress; // the address written into the answer; empty: `address`
    uint16_t signature = 0x00F2;
    uint8_t facility = 1;
    uint8_t cmdType = 1;

    bool answersShort = true; // answers 38-byte requests on the short port
    bool answersLong = false; // answers 151-byte requests on the long port
    int shortLength = 38;     // bytes sent: fewer cut the answer, more pad it with zeros
    int longLength = 151;
    int delayMs = 0;                // before each answer
    bool answersEverything = false; // a rogue: answers every request, whomever it was sent to
    uint16_t fromPort = 0;          // the port its answers come from; 0: the request's port

    // Answers to a port-state request sent to it, in order (raw datagrams).
    QList<QByteArray> portStateAnswers;
};

// One datagram that reached the simulated controllers.
struct UdpReceived {
    QByteArray data;
    QString from; // sender address
    uint16_t fromPort = 0;
    QString to;        // destination address (255.255.255.255 for a broadcast)
    uint16_t port = 0; // the port it arrived on
    QString ifName;    // the interface it arrived on
};

class SimUdp {
public:
    // Listens on 0.0.0.0:port and 0.0.0.0:portEx in the rig's controllers' namespace, after
    // checking there that the rig's isolation holds.
    explicit SimUdp(const netrig::Rig& rig, uint16_t port = 18900, uint16_t portEx = 19900);
    // The same in the network namespace `netnsFd` (-1: the namespace of the thread that calls
    // start()), which `isolated` checks from inside before anything is bound or sent. For a
    // namespace that the caller made and guards itself (a sandbox outside the tests).
    SimUdp(int netnsFd, std::function<bool(QString*)> isolated, uint16_t port = 18900,
           uint16_t portEx = 19900);
    ~SimUdp();
    SimUdp(const SimUdp&) = delete;
    SimUdp& operator=(const SimUdp&) = delete;

    // Starts the thread; false (and why) when it could not enter the namespace or bind.
    bool start(QString* why = nullptr);
    void stop();

    void setControllers(const QList<UdpCtrl>& ctrls);
    void addController(const UdpCtrl& ctrl);

    // Sends `data` from from:fromPort to to:toPort after delayMs, unasked.
    void sendFrom(const QString& from, uint16_t fromPort, const QString& to, uint16_t toPort,
                  const QByteArray& data, int delayMs = 0);

    QList<UdpReceived> received() const;
    void clearReceived();
    // Waits until at least `count` datagrams have arrived; false after timeoutMs.
    bool waitReceived(int count, int timeoutMs) const;
    // Datagrams sent so far (answers and unasked ones). A datagram is counted just before it is
    // handed to the system, so whoever has received it already sees it counted.
    int sentCount() const { return FSent.load(); }

    // The discovery answer of `ctrl`: 38 bytes, or 151 with `longForm` (before the length change).
    static QByteArray findAnswer(const UdpCtrl& ctrl, bool longForm);

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        uint32_t from = 0;
        uint16_t fromPort = 0; // a listening port sends through its listening socket
        uint32_t to = 0;
        uint16_t toPort = 0;
        QByteArray data;
    };
    void run(std::promise<QString>* ready);
    void handle(int sock, uint16_t port);
    void answer(const UdpReceived& rec, uint32_t dst, int ifIndex, uint16_t port);
    void sendDue();
    void sendOne(const Pending& p);

    int FNetns;
    std::function<bool(QString*)> FIsolated;
    uint16_t FPort;
    uint16_t FPortEx;
    int FSock = -1;
    int FSockEx = -1;
    int FWake = -1;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<int> FSent{0};

    mutable std::mutex FLock;
    mutable std::condition_variable FArrived;
    QList<UdpCtrl> FCtrls;
    QList<UdpReceived> FReceived;
    std::vector<Pending> FPending;
};

} // namespace sim
