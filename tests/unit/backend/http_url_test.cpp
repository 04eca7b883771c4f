#include "backend/http_url.h"

#include <gtest/gtest.h>

#include "backend/http_message.h"

using namespace quorvant;
using namespace quorvant::backend;

namespace {

struct UrlCase {
  std::string url;
  std::string host, port, host_header, target;
};

TEST(HttpUrl, HostPortAndTargetOfPlainHttpUrls) {
  const std::vector<UrlCase> cases = {
      {"http://127.0.0.1:3008/api/daemon/laps", "127.0.0.1", "3008", "127.0.0.1:3008",
       "/api/daemon/laps"},
      {"http://localhost/api/daemon//laps", "localhost", "80", "localhost", "/api/daemon//laps"},
      {"http://localhost:/x", "localhost", "80", "localhost", "/x"},
      {"HTTP://backend.local", "backend.local", "80", "backend.local", "/"},
      {"http://[::1]:3008/s?rig_id=a%20b#part", "::1", "3008", "[::1]:3008", "/s?rig_id=a%20b"},
      {"http://user:secret@host:81/p", "host", "81", "host:81", "/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpUrl url = parse_http_url(c.url);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.host_header, c.host_header);
    EXPECT_EQ(url.target, c.target);
  }
}

TEST(HttpUrl, OtherSchemesAndNonUrlsAreRefused) {
  for (const char* url : {"https://127.0.0.1:3008/api", "HTTPS://host/", "ftp://host/", "not a url",
                          "http:///api", "/api/daemon", ""}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(parse_http_url(url), HttpError);
  }
}

}  // namespace
