// Sharing rules between the opens of one file, across processes, as the
// drivers keep them: advisory locks on two bytes far beyond any content stand
// for "has write access" and "denies writers". An open with write access
// fails while another open denies writers; an open that denies writers fails
// while another open has write access.
#pragma once

namespace msgconfig {

enum class ShareGrant { kGranted, kConflict };

// Takes the roles for fd (an open of its own, released with close) and checks
// that no other open holds the conflicting role. A file system without these
// locks grants every open.
ShareGrant TakeShareRoles(int fd, bool writes, bool deniesWrite);

}  // namespace msgconfig
