// A FIFO with a program waiting to write into it: whoever opens it for reading releases the
// writer. A file reader that must never open a FIFO is tested with it, since such an open neither
// blocks nor fails here: it only releases the writer, who would then get a broken pipe.
#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace fifo {

class WaitingWriter {
public:
    // Makes the FIFO at `path` and returns once the writer waits in its open (at most 10 s;
    // waiting() tells).
    explicit WaitingWriter(const QString& path);
    // Releases the writer if it still waits.
    ~WaitingWriter();
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;

    // Whether the writer was seen waiting in its open.
    bool waiting() const { return FWaiting; }
    // Releases the writer if it still waits; true when someone else released it before.
    bool releasedByOthers();

private:
    QString FPath;
    QString FKeep;
    std::thread FWriter;
    std::atomic<long> FTid{0};
    std::atomic<bool> FOurs{false};
    std::atomic<bool> FEarly{false};
    bool FWaiting = false;
    bool FJoined = false;
};

} // namespace fifo
