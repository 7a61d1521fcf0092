// Squish bases let go but their descriptors kept (see squish_parked.h).
#include "msgapi/squish_parked.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

// Keeps descriptors in one process-wide list, at most one entry per name. Parking appends at the
// back and closes what it displaces; taking removes the entry, so closing passes to the caller.
// Unparking is a take followed by a check of both paths against the recorded identities.
struct parked_base {
    std::string name;
    squish_files files;
};

// The oldest first.
std::vector<parked_base> parked;

void close_files(const squish_files& f) {
    if (f.sqd >= 0) ::close(f.sqd);
    if (f.sqi >= 0) ::close(f.sqi);
}

bool still_named(const std::string& path, const file_identity& id) {
    file_identity now;
    return identity_of(path, now) && now.dev == id.dev && now.ino == id.ino;
}

}  // namespace

void squish_park(const std::string& name, squish_files files) {
    // Identities come from the open descriptors, not the paths, so a file later renamed over a
    // path shows as a mismatch.
    if ((!files.sqd_id.known && !identity_of(files.sqd, files.sqd_id)) ||
        (!files.sqi_id.known && !identity_of(files.sqi, files.sqi_id))) {
        close_files(files);
        return;
    }
    // A base open twice under one name and closed twice: the later stays.
    auto same = std::find_if(parked.begin(), parked.end(), [&](const parked_base& p) { return p.name == name; });
    if (same != parked.end()) {
        close_files(same->files);
        parked.erase(same);
    }
    // Tested after the same-name removal: with 16 kept, one under this name, 15 remain and no
    // other base is evicted.
    if (parked.size() == SQUISH_PARKED) {
        close_files(parked.front().files);
        parked.erase(parked.begin());
    }
    parked.push_back({name, std::move(files)});
}

bool squish_take_parked(const std::string& name, squish_files& files) {
    auto it = std::find_if(parked.begin(), parked.end(), [&](const parked_base& p) { return p.name == name; });
    if (it == parked.end()) return false;
    files = std::move(it->files);
    parked.erase(it);
    return true;
}

bool squish_unpark(const std::string& name, squish_files& files) {
    squish_files f;
    if (!squish_take_parked(name, f)) return false;
    // The entry has already left the list, so a mismatch in either file must close both here.
    if (!still_named(f.sqd_path, f.sqd_id) || !still_named(f.sqi_path, f.sqi_id)) {
        close_files(f);
        return false;
    }
    files = std::move(f);
    return true;
}

void squish_close_parked() {
    for (const parked_base& p : parked) close_files(p.files);
    parked.clear();
}
