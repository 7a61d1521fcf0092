// The Squish consistency check (see squish_check.h).

#include "msgapi/squish_check.h"

#include <fcntl.h>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

#include "msgapi/host_io.h"
#include "msgapi/squish_base.h"
#include "msgapi/squish_frame.h"
#include "msgapi/squish_hash.h"
#include "msgapi/squish_index.h"
#include "msgapi/squish_xmsg.h"
#include "platform/dos_path.h"

namespace {

// Loads both files of a base into memory and tests them in stages: the header, the frames by
// position, the two chains, then the index records with their messages. The order matters, since
// later stages rely on earlier ones: the pass over the file fills the map in which chain links are
// looked up, and the message chain gives the order the index is compared with. The first failed
// test ends the check and leaves its text in problem.
bool slurp(const std::string& host, std::vector<std::uint8_t>& out) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    long long size = file_size_of(fd);
    bool ok = size >= 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        ok = read_at(fd, 0, out);
    }
    ::close(fd);
    return ok;
}

bool fail(std::string& problem, const std::string& what) {
    problem = what;
    return false;
}

}  // namespace

bool squish_check_base(const std::string& path, std::string& problem) {
    std::string sqd_path, sqi_path;
    std::vector<std::uint8_t> sqd, sqi;
    if (!resolve_path(path + ".sqd", sqd_path) || !slurp(sqd_path, sqd)) return fail(problem, "cannot read .sqd");
    if (!resolve_path(path + ".sqi", sqi_path) || !slurp(sqi_path, sqi)) return fail(problem, "cannot read .sqi");
    if (sqd.size() < SQUISH_BASE_SIZE) return fail(problem, "header cut short");
    const squish_base b = decode_squish_base(sqd);
    if (!squish_base_valid(b, sqd.size())) return fail(problem, "header fails the reader's checks");
    // Stricter than squish_base_valid, because the code below steps with the fixed sizes 256 and
    // 28.
    if (b.sz_sqhdr != SQUISH_FRAME_SIZE || b.len != SQUISH_BASE_SIZE) return fail(problem, "unusual header sizes");
    if (b.end_frame != sqd.size()) return fail(problem, "end_frame is not the file size");

    // Walk the file: frames one after another.
    std::map<dword, squish_frame> frames;
    // ofs is 64-bit so that a huge frame_length cannot wrap it, and a step is at least 28 bytes,
    // so the loop ends. A base with one frame of length 300 has its end_frame at 256 + 28 + 300 =
    // 584.
    for (std::uint64_t ofs = SQUISH_BASE_SIZE; ofs < b.end_frame;) {
        if (ofs + SQUISH_FRAME_SIZE > b.end_frame) return fail(problem, "frame header cut at " + std::to_string(ofs));
        squish_frame f = decode_squish_frame(std::span<const std::uint8_t>(sqd).subspan(ofs));
        if (f.id != SQUISH_FRAME_ID) return fail(problem, "bad frame id at " + std::to_string(ofs));
        if (ofs + SQUISH_FRAME_SIZE + f.frame_length > b.end_frame)
            return fail(problem, "frame runs past the end at " + std::to_string(ofs));
        frames[static_cast<dword>(ofs)] = f;
        ofs += SQUISH_FRAME_SIZE + f.frame_length;
    }

    // One chain of the given type from first to last, links both ways.
    auto walk = [&](dword first, dword last, word type, std::vector<dword>& order) -> bool {
        dword prev = 0;
        for (dword cur = first; cur != 0;) {
            auto it = frames.find(cur);
            if (it == frames.end()) return fail(problem, "link to a non-frame " + std::to_string(cur));
            const squish_frame& f = it->second;
            if (f.frame_type != type) return fail(problem, "wrong frame type in chain at " + std::to_string(cur));
            if (f.prev_frame != prev) return fail(problem, "prev link disagrees at " + std::to_string(cur));
            if (order.size() > frames.size()) return fail(problem, "chain loops");
            order.push_back(cur);
            prev = cur;
            cur = f.next_frame;
        }
        // For an empty chain prev is still 0, so the header's last pointer must be 0 too.
        if (prev != last) return fail(problem, "chain does not end at its last frame");
        return true;
    };
    std::vector<dword> msgs, free_frames;
    if (!walk(b.begin_frame, b.last_frame, FRAME_NORMAL, msgs)) return false;
    if (!walk(b.free_frame, b.last_free_frame, FRAME_FREE, free_frames)) return false;
    // A frame has one type and so fits in one chain at most; 3 messages and 1 free frame out of 5
    // would mean that one is in neither.
    if (msgs.size() + free_frames.size() != frames.size()) return fail(problem, "frames outside both chains");
    if (msgs.size() != b.num_msg || b.num_msg != b.high_msg) return fail(problem, "message count disagrees");
    for (dword f : free_frames)
        if (frames[f].msg_length != 0 || frames[f].clen != 0) return fail(problem, "free frame with contents");

    if (sqi.size() < static_cast<std::size_t>(b.num_msg) * SQUISH_INDEX_SIZE) return fail(problem, "index too short");
    UMSGID last_uid = 0;
    for (dword i = 0; i < b.num_msg; ++i) {
        squish_index r = decode_squish_index(std::span<const std::uint8_t>(sqi).subspan(i * SQUISH_INDEX_SIZE));
        // msgs has num_msg entries by the count test above, so i is in range.
        if (r.ofs != msgs[i]) return fail(problem, "index record " + std::to_string(i + 1) + " names another frame");
        // last_uid starts at 0, so a UMSGID of 0 is refused as well. Gaps are fine: 3, 7, 8 pass
        // when uid is 9 but not when it is 8.
        if (r.umsgid <= last_uid || r.umsgid >= b.uid) return fail(problem, "UMSGIDs out of order or too high");
        last_uid = r.umsgid;
        const squish_frame& f = frames[r.ofs];
        // The lower bound comes first: it keeps the subtraction from wrapping and ensures that the
        // XMSG decoded next lies inside the frame. With msg_length 300, clen may be at most 62.
        if (f.msg_length < SQUISH_XMSG_SIZE || f.msg_length > f.frame_length ||
            f.clen > f.msg_length - SQUISH_XMSG_SIZE)
            return fail(problem, "bad lengths in frame " + std::to_string(r.ofs));
        XMSG x = decode_squish_xmsg(std::span<const std::uint8_t>(sqd).subspan(r.ofs + SQUISH_FRAME_SIZE));
        if (!(x.attr & MSGUID) || x.umsgid != r.umsgid) return fail(problem, "XMSG umsgid disagrees with the index");
        if (r.hash != squish_index_hash(x)) return fail(problem, "wrong hash for message " + std::to_string(i + 1));
    }
    return true;
}
