#include "local_api/status/status_document.h"

namespace quorvant::local_api {

StatusDocument::StatusDocument(core::DaemonState& state, core::SnapshotStore& snapshots,
                               core::EnvLoader& env, platform::Clock& clock)
    : state_(state), snapshots_(snapshots), env_(env), clock_(clock) {}

namespace {

// A store between the two reads is met again this often at most; the main
// loop stores 20 times a second, so one more read settles it.
constexpr int kSourceReads = 8;

}  // namespace

// The state first, then the snapshot: the main loop stores a connection's
// first snapshot before it sets `connected`, and clears `connected` before
// it stores the empty one, so a connection with the empty snapshot means
// a disconnection came between the two reads; they are taken again then.
StatusSources StatusDocument::read_sources(bool with_rig_id, std::uint64_t& seq) {
  StatusSources sources;
  if (with_rig_id) sources.rig_id = env_.load_env();
  for (int read = 1;; ++read) {
    sources.fields = state_.read();
    core::PublishedSnapshot published = snapshots_.get_published();
    sources.snapshot = std::move(published.snapshot);
    seq = published.seq;
    if (!sources.fields.connected || !sources.snapshot.empty() || read == kSourceReads) break;
  }
  sources.countdowns = compute_countdowns(sources.fields, clock_.now());
  return sources;
}

// Everything that can fail is read before anything is written; the
// snapshot's texts go out as the cache keeps them.
BodyPieces StatusDocument::pieces() {
  static const StatusSelection kWhole;
  std::uint64_t seq = 0;
  const StatusSources sources = read_sources(true, seq);
  BodyPiecesWriter out;
  ObjectWriter doc(out);
  append_members(doc, kWhole, sources);
  doc.close();
  return out.finish();
}

void StatusDocument::write(std::string& out) {
  const BodyPieces parts = pieces();
  for (const auto& piece : parts) out += *piece;
}

}  // namespace quorvant::local_api
