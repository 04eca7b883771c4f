#include "local_api/status/status_members.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "core/json_writer.h"

namespace quorvant::local_api {

namespace {

void append_bool(std::string& out, bool value) {
  out += value ? "true" : "false";
}

// A time: the integer 0 while it is not set, else seconds as a float.
void append_time(std::string& out, double seconds) {
  if (seconds == 0) {
    out += '0';
  } else {
    core::append_json_float(out, seconds);
  }
}

Json window_json(const std::optional<core::WindowRect>& window) {
  if (!window) return nullptr;
  return Json{
      {"x", window->x}, {"y", window->y}, {"width", window->width}, {"height", window->height}};
}

using MemberWriter = void (*)(std::string& out, const StatusSources& in);

// A member of the document and its writer; the snapshot's two members have
// none here, as their texts come from the cache.
struct Member {
  std::string_view name;
  MemberWriter write;
};

// The document's members in order. A member backed by the state is its
// DaemonFields field and one line here.
constexpr Member kMembers[] = {
    {"is_connected",
     [](std::string& out, const StatusSources& in) { append_bool(out, in.fields.connected); }},
    {"rig_id",
     [](std::string& out, const StatusSources& in) {
       if (in.rig_id) {
         core::append_json_string(out, *in.rig_id);
       } else {
         out += "null";
       }
     }},
    {"session_active",
     [](std::string& out, const StatusSources& in) { append_bool(out, in.fields.session_active); }},
    {"telemetry", nullptr},
    {"raw_telemetry", nullptr},
    {"last_lap_completed",
     [](std::string& out, const StatusSources& in) {
       core::append_json(out, in.fields.last_lap_completed);
     }},
    {"iracing_window",
     [](std::string& out, const StatusSources& in) {
       core::append_json(out, window_json(in.fields.iracing_window));
     }},
    {"command_active",
     [](std::string& out, const StatusSources& in) { append_time(out, in.fields.command_active); }},
    {"session_timer_started",
     [](std::string& out, const StatusSources& in) {
       append_bool(out, in.fields.session_timer_started);
     }},
    {"session_start_time",
     [](std::string& out, const StatusSources& in) {
       append_time(out, in.fields.session_start_time);
     }},
    {"session_limits",
     [](std::string& out, const StatusSources& in) {
       core::append_json(out, in.fields.session_limits);
     }},
    {"kick_pending",
     [](std::string& out, const StatusSources& in) { append_bool(out, in.fields.kick_pending); }},
    {"kick_in_progress",
     [](std::string& out, const StatusSources& in) {
       append_bool(out, in.fields.kick_in_progress);
     }},
    {"missed_session_in_progress",
     [](std::string& out, const StatusSources& in) {
       append_bool(out, in.fields.missed_session_in_progress);
     }},
    {"time_remaining_sec",
     [](std::string& out, const StatusSources& in) {
       core::append_json(out, in.countdowns.time_remaining_sec);
     }},
    {"start_timeout_sec",
     [](std::string& out, const StatusSources& in) {
       core::append_json(out, in.countdowns.start_timeout_sec);
     }},
};

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_member(std::string_view name) {
  return std::any_of(std::begin(kMembers), std::end(kMembers),
                     [name](const Member& member) { return member.name == name; });
}

// The snapshot's member `name` ("telemetry" or "raw_telemetry") as the cache
// keeps its text.
std::shared_ptr<const std::string> snapshot_text(std::string_view name,
                                                 const core::Snapshot& snapshot,
                                                 SnapshotJsonCache& texts) {
  return name == "telemetry" ? texts.telemetry(snapshot) : texts.raw(snapshot);
}

// An object of some entries of the telemetry record or the raw map, each
// written as the whole one writes it inside itself; null for a missing one.
void append_entries(std::string& out, std::string_view member,
                    const std::vector<std::string>& names, const core::Snapshot& snapshot) {
  out += '{';
  bool first = true;
  for (const std::string& name : names) {
    if (!first) out += ", ";
    first = false;
    core::append_json_string(out, name);
    out += ": ";
    bool written = false;
    if (member == "telemetry") {
      if (const auto value = snapshot.telemetry_value(name)) {
        core::append_json(out, *value);
        written = true;
      }
    } else if (snapshot.raw) {
      written = snapshot.raw->write_entry_json(out, name);
    }
    if (!written) out += "null";
  }
  out += '}';
}

const std::vector<std::string>& entries_of(const StatusSelection& selection,
                                           std::string_view member) {
  return member == "telemetry" ? selection.telemetry : selection.raw;
}

}  // namespace

bool StatusSelection::needs_rig_id() const {
  return whole || contains(members, "rig_id");
}

std::string StatusSelection::key() const {
  if (whole) return "*";
  std::string key;
  for (const auto& name : members) key += name + ',';
  key += '\n';
  for (const auto& name : telemetry) key += name + ',';
  key += '\n';
  for (const auto& name : raw) key += name + ',';
  return key;
}

void append_status_members(ObjectWriter& doc, const StatusSelection& selection,
                           const StatusSources& sources, SnapshotJsonCache& texts) {
  for (const Member& member : kMembers) {
    const bool whole = selection.whole || contains(selection.members, member.name);
    if (member.write != nullptr) {
      if (whole) member.write(doc.member(member.name), sources);
      continue;
    }
    if (whole) {
      doc.shared_member(member.name, snapshot_text(member.name, sources.snapshot, texts));
    } else if (const auto& names = entries_of(selection, member.name); !names.empty()) {
      append_entries(doc.member(member.name), member.name, names, sources.snapshot);
    }
  }
  if (selection.whole) return;
  for (const auto& name : selection.members) {
    if (!is_member(name)) doc.member(name) += "null";
  }
}

}  // namespace quorvant::local_api
