#pragma once
// CONFIG.ini's one writer: a thread of its own that makes what the state holds durable, in the
// order of the changes, so that neither the screen nor a request ever waits for the disk while it
// holds the state. Changes that arrive while a write is under way go to the disk together in the
// next one (one replacement of the file for all of them), and each change's reply waits for the
// write that carried it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "control/config_file.h"
#include "control/errors.h"

namespace quadrimo {

// What became of a write: nothing when it is on the disk, else its failure.
using WriteOutcome = std::optional<ConfigWriteError>;

class ConfigWriter {
public:
    // How a batch of changes reaches the disk, in their order; throws ConfigWriteError. The file's
    // own write unless a test holds it.
    using WriteBatch = std::function<void(std::span<const KeyValue>)>;
    // What a staged change waits on: the batch that carries it to the disk.
    struct Batch;
    using Ticket = std::shared_ptr<Batch>;
    using Done = std::function<void(const WriteOutcome&)>;

    explicit ConfigWriter(const ConfigFile& file, WriteBatch write = {});
    // Writes what is still staged and calls what waits for it, then ends the thread.
    ~ConfigWriter();
    ConfigWriter(const ConfigWriter&) = delete;
    ConfigWriter& operator=(const ConfigWriter&) = delete;

    // key's new value, to be written after everything staged before it. Callers that stage from
    // one lock give the order of the changes.
    Ticket stage(std::string_view key, std::string value);
    // done(outcome) once the ticket's batch is written or has failed: on the writer's thread, or at
    // once on the caller's when that is known already. It must neither block nor throw.
    void when_written(const Ticket& ticket, Done done);
    // The outcome when known, without waiting.
    std::optional<WriteOutcome> outcome(const Ticket& ticket) const;
    // Waits for the ticket's batch.
    WriteOutcome wait(const Ticket& ticket);
    // Waits until everything staged so far is written or has failed; the last batch's outcome.
    WriteOutcome flush();

private:
    void run();
    // What the next batch carries again after a failed one: the keys not staged anew meanwhile,
    // ahead of them, as they were staged first.
    void carry_over(std::vector<KeyValue> failed);

    const ConfigFile& file_;
    const WriteBatch write_;
    mutable std::mutex mutex_;
    std::condition_variable work_;
    // The batch that new changes join; the thread takes it whole.
    Ticket open_;
    // The batch being written, or the last one written; none before the first.
    Ticket last_;
    bool stopping_ = false;
    // Declared last: it runs over everything above.
    std::thread thread_;
};

}  // namespace quadrimo
