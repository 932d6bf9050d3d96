/*
 * Plays the printer end of a port: it cuts the written bytes into packets, checks them against the
 * credits it granted and queues answers for later reads. Write feeds the decoder and passes each
 * newly completed packet to Consume, which adjusts the credits and queues answers; Read drains
 * that queue as a plain byte stream. Faults in what was sent do not stop the printer but are
 * collected as text, malformed packets in the decoder's list, pacing and split writes in the
 * printer's own. The mutex guards the answer queue alone.
 */
#include "monitor/SimPrinter.h"

#include <algorithm>

namespace sim {

namespace {

// Numbers on the wire have the high byte first: 300 is stored as 0x01, 0x2C.
void Put16(Bytes& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

std::uint16_t Get16(const Bytes& in, std::size_t at) { return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]); }

}  // namespace

void StreamDecoder::Feed(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        if (pending_.empty() && bytes[i] != '$') {
            // Only the first stray byte is reported, so a long run of them gives one violation;
            // garbageBytes has the full count.
            if (garbageBytes++ == 0) violations.push_back("bytes outside a packet");
            ++i;
            continue;
        }
        // The first 10 bytes hold both lengths, so the total is known only after them. A packet
        // with a 16-byte header and 4 data bytes is gathered as 10 bytes, then 10 more up to 20.
        std::size_t need = 10;
        if (pending_.size() >= 10) need = std::size_t{Get16(pending_, 1)} + Get16(pending_, 8);
        std::size_t take = std::min(need - pending_.size(), count - i);
        pending_.insert(pending_.end(), bytes + i, bytes + i + take);
        i += take;
        // Must be checked as soon as the lengths are in: a header length below 10 could make the
        // total smaller than what is already pending, and the unsigned subtraction above would
        // wrap.
        if (pending_.size() == 10 && Get16(pending_, 1) < 16) {
            violations.push_back("header shorter than 16");
            pending_.clear();
            continue;
        }
        if (pending_.size() >= 10 && pending_.size() == std::size_t{Get16(pending_, 1)} + Get16(pending_, 8)) Finish();
    }
}

void StreamDecoder::Finish() {
    Packet p;
    // Swapping with the new packet's empty buffer also leaves pending_ empty, which puts the
    // decoder back at a packet boundary.
    p.raw.swap(pending_);
    p.headerLength = Get16(p.raw, 1);
    p.unit = p.raw[3];
    p.type = p.raw[4];
    p.command = p.raw[5];
    p.reference = Get16(p.raw, 6);
    // A packet with a wrong closing byte is reported but still kept and acted on.
    if (p.raw[p.headerLength - 1] != '$') violations.push_back("header not closed by '$'");
    p.commandBytes.assign(p.raw.begin() + 10, p.raw.begin() + p.headerLength - 1);
    p.data.assign(p.raw.begin() + p.headerLength, p.raw.end());
    packets.push_back(std::move(p));
}

Bytes MakePacket(std::uint8_t type, std::uint8_t command, std::uint16_t reference, const Bytes& commandBytes,
                 const Bytes& data) {
    // Ten fixed bytes, the command bytes and the closing '$', but at least 16. Three command bytes
    // need 14, so the header is padded to 16 and bytes 13 and 14 stay 0xFF.
    std::size_t header = std::max<std::size_t>(16, commandBytes.size() + 11);
    Bytes out(header, 0xFF);
    out[0] = '$';
    Put16(out, 1, static_cast<std::uint16_t>(header));
    out[3] = 0;
    out[4] = type;
    out[5] = command;
    Put16(out, 6, reference);
    Put16(out, 8, static_cast<std::uint16_t>(data.size()));
    std::copy(commandBytes.begin(), commandBytes.end(), out.begin() + 10);
    out[header - 1] = '$';
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

namespace {
// The count is passed apart from the values, so an update can announce a number that differs from
// what follows. Count 2 with values 4 and 300 gives 02 00 04 01 2C.
Bytes CountedValues(std::uint8_t count, const std::vector<std::uint16_t>& values) {
    Bytes command{count};
    for (std::uint16_t v : values) {
        command.push_back(static_cast<std::uint8_t>(v >> 8));
        command.push_back(static_cast<std::uint8_t>(v));
    }
    return command;
}
}  // namespace

Bytes CreditTable(const std::vector<std::uint16_t>& values) {
    return MakePacket(printer_wire::kTypeCreditTable, 0, 0, CountedValues(static_cast<std::uint8_t>(values.size()), values));
}

Bytes CreditUpdate(std::uint8_t count, const std::vector<std::uint16_t>& values) {
    return MakePacket(printer_wire::kTypeCreditUpdate, 0, 0, CountedValues(count, values));
}

Bytes StatusText(const std::string& text, std::uint16_t reference) {
    return MakePacket(printer_wire::kTypeStatusAnswer, 0, reference, {}, Bytes(text.begin(), text.end()));
}

Printer::Printer(Options o) : options(std::move(o)) {}

void Printer::QueueAnswer(const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(answers_.end(), bytes.begin(), bytes.end());
}

win::BOOL Printer::Write(const std::uint8_t* bytes, win::DWORD count, win::DWORD* written) {
    *written = 0;
    win::DWORD take = count;
    if (options.maxWriteChunk) take = std::min<win::DWORD>(take, static_cast<win::DWORD>(options.maxWriteChunk));
    if (options.acceptBytes >= 0) {
        // With acceptBytes 100 and 90 bytes received, a write of 50 takes 10, and the writes after
        // it fail.
        long room = options.acceptBytes - static_cast<long>(received.size());
        if (room <= 0) {
            lastWriteCut_ = true;
            return win::FALSE_;
        }
        take = std::min<win::DWORD>(take, static_cast<win::DWORD>(room));
    }
    // Unlike acceptBytes, this limit passes: once failCalls has been counted down to 0, writes go
    // through again.
    if (options.failAt >= 0 && options.failCalls > 0) {
        long room = options.failAt - static_cast<long>(received.size());
        if (room <= 0) {
            --options.failCalls;
            lastWriteCut_ = true;
            return win::FALSE_;
        }
        take = std::min<win::DWORD>(take, static_cast<win::DWORD>(room));
    }
    // Whole packets per write only matter while the printer paces and takes whole writes.
    bool checkWhole = pacing && options.maxWriteChunk == 0 && options.acceptBytes < 0 && options.failAt < 0;
    // After a cut the rest of that packet legitimately comes first.
    if (checkWhole && !lastWriteCut_ && !decoder.AtBoundary()) violations.push_back("write began inside a packet");
    lastWriteCut_ = take < count;
    // One write may complete several packets or none, so only those added from this index on are
    // consumed.
    std::size_t before = decoder.packets.size();
    decoder.Feed(bytes, take);
    received.insert(received.end(), bytes, bytes + take);
    writeSizes.push_back(take);
    for (std::size_t i = before; i < decoder.packets.size(); ++i) Consume(decoder.packets[i]);
    // Pacing is tested again because a packet in this very write may have turned it off.
    if (checkWhole && pacing && !decoder.AtBoundary()) violations.push_back("write ended inside a packet");
    *written = take;
    return win::TRUE_;
}

void Printer::Consume(const Packet& p) {
    using namespace printer_wire;
    if (p.type == kTypePacingOn && p.command == kCommandChannel) {
        if (!options.flowControl) return;
        pacing = true;
        // Each command number below creditEntries has its own credits. They start from the options
        // even when tableAnswer sends the other side a different table.
        credits_.assign(options.creditEntries, options.initialCredit);
        used_.assign(options.creditEntries, 0);
        QueueAnswer(options.tableAnswer.empty()
                        ? CreditTable(std::vector<std::uint16_t>(options.creditEntries, options.initialCredit))
                        : options.tableAnswer);
        return;
    }
    if (p.type == kTypePacingOff && p.command == kCommandChannel) {
        pacing = false;
        return;
    }
    if (p.type != kTypeCommand) return;
    if (pacing) {
        // A packet without credit is reported and takes none, yet it still counts towards the next
        // update and a query in it is still answered.
        if (p.command >= credits_.size() || credits_[p.command] <= 0) {
            violations.push_back("command " + std::to_string(p.command) + " sent beyond its credits");
        } else {
            --credits_[p.command];
            ++used_[p.command];
        }
        if (options.updateEvery > 0 && ++commandPackets_ % options.updateEvery == 0) {
            std::vector<std::uint16_t> values(used_.begin(), used_.end());
            // Gives back what was used since the last update. With updateEvery 3 and commands 0, 0
            // and 5, the update carries 2 for entry 0 and 1 for entry 5.
            for (std::size_t i = 0; i < credits_.size(); ++i) credits_[i] += used_[i];
            used_.assign(used_.size(), 0);
            QueueAnswer(CreditUpdate(static_cast<std::uint8_t>(values.size()), values));
        }
    }
    if (p.command == kCommandQuery && !p.commandBytes.empty()) {
        std::uint8_t query = p.commandBytes[0];
        if (query == kQueryStatusReports && p.commandBytes.size() > 1 && p.commandBytes[1] == kStatusReportsOn)
            QueueAnswer(options.statusAnswer);
        // An answer left empty in the options queues nothing, so the query goes unanswered.
        if (query == kQueryCartridges) QueueAnswer(options.query0EAnswer);
        if (query == kQueryPrinterValues) QueueAnswer(options.query0FAnswer);
    }
}

void Printer::ReportStatus(const std::string& vstatus) {
    QueueAnswer(StatusText("MFG:QV;CMD:ZEMVI;VSTATUS:" + vstatus + ";", printer_wire::kRefUnasked));
}

bool Printer::ReadDeviceId(std::uint8_t* buffer, win::DWORD size, win::DWORD* returned) {
    ++deviceIdReads;
    *returned = 0;
    if (options.deviceId.empty()) return false;
    // A short buffer gets the start of the reply and still counts as success.
    win::DWORD n = std::min<win::DWORD>(size, static_cast<win::DWORD>(options.deviceId.size()));
    std::copy(options.deviceId.begin(), options.deviceId.begin() + n, buffer);
    *returned = n;
    return true;
}

win::BOOL Printer::Read(std::uint8_t* buffer, win::DWORD size, win::DWORD* read) {
    ++reads;
    // Runs before the mutex is taken, so the callback can call QueueAnswer without deadlock, and
    // what it queues can go out in this same read.
    if (onRead) onRead(reads);
    *read = 0;
    if (options.failReads) return win::FALSE_;
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty queue gives a successful read of 0 bytes. Packet borders play no part, so a read
    // may end inside an answer and the next one goes on from there.
    std::size_t n = std::min<std::size_t>(size, answers_.size());
    if (options.readChunk) n = std::min(n, options.readChunk);
    std::copy(answers_.begin(), answers_.begin() + static_cast<long>(n), buffer);
    answers_.erase(answers_.begin(), answers_.begin() + static_cast<long>(n));
    *read = static_cast<win::DWORD>(n) + options.overReport;
    return win::TRUE_;
}

}  // namespace sim
