#pragma once

#include <chrono>
#include <cstddef>

namespace quorvant::local_api {

// How WebSocket streams are compressed for clients that offer
// permessage-deflate (see stream_compression.h).
struct StreamDeflate {
  bool enabled = true;
  // Also for clients on the loopback interface (tests and benchmarks).
  bool on_loopback = false;
  // Deflate's compression level, 1 to 9: for a selection of members, and
  // for the whole document (a full grid's 145 KB at level 6 costs the
  // server four times level 1's CPU for 15% fewer bytes).
  int level = 6;
  int whole_document_level = 1;
  int mem_level = 4;     // deflate's memory level, 1 to 9
  int window_bits = 15;  // the server's window, 9 to 15
  bool context_takeover = true;
  // Messages shorter than this go uncompressed.
  std::size_t smallest_message = 64;
  // Whole-document streams compressed at once. On a full grid each costs
  // about 3% of a core at level 1 (a selection of members a hundredth of
  // that), so a few hosts asking for the whole document could otherwise take
  // a core; past this many a whole document goes uncompressed.
  std::size_t most_whole_documents = 2;
};

// The bounds that keep one client from holding back the others or the
// server's memory: every wait on a client is limited, and so is the number of
// connections open at once.
struct LocalServerLimits {
  // Time for the whole request head to arrive; a client that has not sent it
  // by then is closed without an answer.
  std::chrono::milliseconds head_time{5000};
  // Time for a request body to arrive once the head is in; answered 408.
  std::chrono::milliseconds body_time{5000};
  // Time for the client to take a whole answer; closed after that.
  std::chrono::milliseconds write_time{5000};
  // After an answer, how long unread request bytes are drained so the close
  // does not reset the connection before the client has read the answer.
  std::chrono::milliseconds linger_time{1000};
  // Largest request head (request line and header lines together): 431.
  std::size_t max_head_bytes = 64 * 1024;
  // Most header lines in one request: 431.
  std::size_t max_header_fields = 100;
  // Largest request body: 413, without reading it.
  std::size_t max_body_bytes = 64 * 1024;
  // Most unread request bytes drained after an answer.
  std::size_t max_drain_bytes = 1024 * 1024;
  // Most connections open at once; a newcomer past it closes the oldest one
  // that has not sent its whole request (head or body).
  std::size_t max_connections = 128;
  // Most connections open at once from one client address (a quarter of the
  // cap), so that no host holds what the others need; past it, that
  // address's oldest connection still sending its request goes.
  std::size_t max_connections_per_address = 32;
  // Most streams open at once (they count as connections too): past it an
  // event stream is asked to come back (a "busy" event), a WebSocket is
  // closed with 1013.
  std::size_t max_streams = 32;
  // Most streams open at once from one client address; past it, a stream is
  // turned away as past the cap.
  std::size_t max_streams_per_address = 8;
  // The loopback address is held to neither per-address limit (the overlays
  // of a broadcaster's scene on the rig itself, all from one address), only
  // to the caps.
  bool exempt_loopback = true;
  // A stream whose socket has taken no message for this long is closed.
  std::chrono::milliseconds stream_write_stall{10000};
  // An event stream whose client has taken no byte for this long (its
  // receive window's end has not moved) is closed, although its system may
  // still take in what is sent.
  std::chrono::milliseconds stream_unread_time{60000};
  // A WebSocket client that has sent nothing for this long is pinged,
  std::chrono::milliseconds stream_ping_after{5000};
  // and closed when no pong has come this long after the ping.
  std::chrono::milliseconds stream_pong_time{10000};
  // A WebSocket client that sends more than this many frames (messages,
  // pings, pongs) or bytes within the window is closed with 1008: a client
  // has nothing to say, and a flood would keep the server's thread busy.
  std::size_t stream_client_frames = 64;
  std::size_t stream_client_bytes = 64 * 1024;
  std::chrono::milliseconds stream_client_window{10000};
  // How long a WebSocket's closing handshake may take (the client's answer to
  // our close frame) before its socket is closed anyway.
  std::chrono::milliseconds stream_close_time{1000};
  // When the server stops, how long it goes on to close its streams cleanly
  // (close frames, the last events) before it stops all the same.
  std::chrono::milliseconds stop_time{1000};
  // Compression of WebSocket streams.
  StreamDeflate stream_deflate;
  // While no snapshot comes, a message still goes out this often.
  std::chrono::milliseconds stream_heartbeat{1000};
  // Longest a stream's sent data may stay unacknowledged before its
  // connection fails: a client gone from the network without a close frees
  // its stream in about this time, whatever it was sent.
  std::chrono::milliseconds stream_unacknowledged_time{20000};
  // The send buffer of a stream's socket: small, as a message that waits
  // there is soon replaced by a newer one.
  int stream_send_buffer = 64 * 1024;
};

}  // namespace quorvant::local_api
