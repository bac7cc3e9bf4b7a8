// The server down to the bytes, with pages of the test's own.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <platform/support.h>
#include <web/Server.h>

namespace {

using test::Answer;
using test::Client;
using test::eventually;
using test::expectServing;
using test::Server;

TEST(WebServer, TakesRequestsInPiecesOfAnySize) {
  const Server server;
  const std::string get = "GET /echo?a=b%20%C3%A4+c&x= HTTP/1.1\r\nHost: h\r\nX: y\r\n\r\n";
  const std::string post = "POST /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello";
  const std::string chunked = "POST /echo?q HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: "
                              "chunked\r\n\r\n3;e=1\r\nhel\r\n2\r\nlo\r\n0\r\nT: x\r\n\r\n";
  for (const auto& [bytes, reply] :
       {std::pair(get, "GET|a=b%20%C3%A4%20c&x=|"), {post, "POST||hello"}, {chunked, "POST|q=|hello"}}) {
    Client client(server.port());
    for (std::size_t at = 0; at <= bytes.size(); ++at) {
      client.send(bytes.substr(0, at));
      client.send(bytes.substr(at));
      EXPECT_EQ(client.receive().body, reply) << "split at " << at;
    }
    client.sendByByte(bytes);
    EXPECT_EQ(client.receive().body, reply);
  }
}

TEST(WebServer, AnswersPipelinedRequestsInOrder) {
  const Server server;
  Client client(server.port());
  std::string all;
  for (int i = 0; i < 200; ++i)
    all += i % 2 == 0 ? "GET /echo?n=" + std::to_string(i) + " HTTP/1.1\r\n\r\n"
                      : "POST /echo HTTP/1.1\r\nContent-Length: 3\r\n\r\n" + std::to_string(100 + i);
  all += "GET /big HTTP/1.1\r\n\r\nGET /echo?last HTTP/1.1\r\nConnection: close\r\n\r\nGET /change HTTP/1.1\r\n\r\n";
  client.send(all);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(client.receive().body,
              i % 2 == 0 ? "GET|n=" + std::to_string(i) + "|" : "POST||" + std::to_string(100 + i));
  EXPECT_EQ(client.receive().body.size(), Server::bigSize);
  EXPECT_EQ(client.receive().body, "GET|last=|");
  EXPECT_TRUE(client.readToEnd());
  EXPECT_EQ(server.changes, 0);
}

TEST(WebServer, RefusesWhatItCannotUseAndServesTheNext) {
  Pelorn::WebLimits limits;
  limits.head = 4000;
  const Server server(limits);
  const std::string end = " HTTP/1.1\r\n\r\n";
  std::string many;
  for (int i = 0; i < 150; ++i)
    many += "H" + std::to_string(i) + ": x\r\n";
  const std::pair<std::string, int> cases[] = {
      {"nonsense\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 400},
      {"GET / HTTP/0.9\r\n\r\n", 400},
      {std::string("GET /\0 HTTP/1.1\r\n\r\n", 18), 400},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", 400},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400},
      {"GET /%zz" + end, 400},
      {"GET /%4" + end, 400},
      {"GET /%00" + end, 400},
      {"GET /echo?a=%" + end, 400},
      {"GET /echo?%00=1" + end, 400},
      {"GET /nix" + end, 404},
      {"GET /../../etc/passwd" + end, 404},
      {"GET /%2e%2e/%2e%2e/etc/passwd" + end, 404},
      {"GET /static/../echo" + end, 404},
      {"DELETE /echo" + end, 405},
      {"POST /static HTTP/1.1\r\nContent-Length: 9999999\r\n\r\nabc", 405},
      {"CONNECT localhost:80" + end, 404},
      {"HEAD /change" + end, 405},
      {"GET /" + std::string(5000, 'a') + end, 431},
      {"GET / HTTP/1.1\r\nH: " + std::string(5000, 'a'), 431},
      {"GET / HTTP/1.1\r\n" + many + "\r\n", 431},
      {"POST /echo HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
      {"POST /echo HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n", 413},
      {"POST /echo HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nx", 400},
      {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", 400},
      {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n", 413},
      {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n", 400},
  };
  for (const auto& [bytes, status] : cases) {
    Client client(server.port());
    client.send(bytes);
    client.endSending();
    const Answer answer = client.receive(bytes.starts_with("HEAD"));
    EXPECT_EQ(answer.status, status) << bytes.substr(0, 100);
    EXPECT_TRUE(bytes.starts_with("HEAD") || answer.has("<H1>" + std::to_string(status))) << bytes.substr(0, 100);
    EXPECT_TRUE(client.readToEnd());
    expectServing(server);
  }
  EXPECT_EQ(Client(server.port()).ask("PATCH", "/echo").header("Allow"), "GET, HEAD, POST");
}

TEST(WebServer, KeepsConnectionsAsTheClientWants) {
  const Server server;
  const auto first = [&](const std::string& version, const std::string& headers) {
    Client client(server.port());
    client.send("GET /static HTTP/" + version + "\r\n" + headers + "\r\n");
    return client.receive().header("Connection");
  };
  EXPECT_EQ(first("1.1", ""), "");
  EXPECT_EQ(first("1.1", "Connection: Upgrade, CLOSE\r\n"), "close");
  EXPECT_EQ(first("1.0", ""), "close");
  EXPECT_EQ(first("1.0", "connection: Keep-Alive\r\n"), "keep-alive");
  Client client(server.port());
  EXPECT_EQ(client.ask("HEAD", "/static").header("Content-Length"), "6");
  EXPECT_EQ(client.ask("HEAD", "/nix").status, 404);
  EXPECT_EQ(client.get("/static").body, "static");
  EXPECT_EQ(client.get("http://somewhere/echo?a=b").body, "GET|a=b|");
  EXPECT_EQ(client.ask("GET", "/static", "Content-Length: 5\r\n").header("Connection"), "close")
      << "its body is unread";
  EXPECT_TRUE(client.readToEnd());
  Client expecting(server.port());
  expecting.send("POST /echo HTTP/1.1\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(expecting.receive().status, 100);
  expecting.send("ab");
  EXPECT_EQ(expecting.receive().body, "POST||ab");
}

TEST(WebServer, TurnsExceptionsIntoPages) {
  Server server;
  server.setLogSize(3);
  Client client(server.port());
  const Answer answer = client.get("/throw");
  EXPECT_EQ(answer.status, 500);
  EXPECT_TRUE(answer.has("&lt;broken&gt;"));
  EXPECT_EQ(client.get("/throw?x").status, 500);
  EXPECT_EQ(client.get("/<script>").status, 404);
  const Answer log = client.get("/log");
  EXPECT_TRUE(log.has("/&lt;script&gt; 404\n") && log.has("ERROR: /throw: Unknown exception\n"));
  EXPECT_FALSE(log.has("&lt;broken&gt;")) << "three lines are kept";
}

TEST(WebServer, AsksForCredentials) {
  Server server;
  server.setUserId("Ann");
  server.setPassword("se:cret \xC3\xA4");
  Client client(server.port());
  const auto status = [&](const std::string& headers) { return client.get("/change", headers).status; };
  EXPECT_EQ(client.get("/static").header("WWW-Authenticate"), "Basic realm=\"Test\", charset=\"UTF-8\"");
  EXPECT_EQ(client.get("/nix").status, 401) << "nor is it said what is there";
  EXPECT_EQ(client.ask("OPTIONS", "/static").status, 401);
  for (const char* const wrong : {"", "Basic", "Basic ", "Basic !!!!", "Bearer QW5uOnNlOmNyZXQgw6Q=", "Basic QW5uOg==",
                                  "Basic QW5uOnNlOmNyZXQgw6Q", "Basic QW5uOnNlOmNyZXQgw6Q=QW5uOnNlOmNyZXQgw6Q="})
    EXPECT_EQ(status("Authorization: " + std::string(wrong) + "\r\n"), 401) << wrong;
  EXPECT_EQ(server.changes, 0);
  EXPECT_EQ(status("Authorization: basic QW5uOnNlOmNyZXQgw6Q=\r\n"), 200);
  EXPECT_EQ(client.ask("OPTIONS", "/static", "Origin: http://a\r\nAccess-Control-Request-Method: GET\r\n").status, 405)
      << "a preflight comes without";
  client.send("POST /echo HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
  EXPECT_EQ(client.receive().status, 401) << "before the body is read";
  server.setUserId("");
  server.setPassword("");
  expectServing(server);
}

TEST(WebServer, ChangesNothingForAnotherSite) {
  Server server;
  Client client(server.port());
  const std::pair<const char*, int> cases[] = {
      {"", 200},
      {"Sec-Fetch-Site: same-origin\r\nOrigin: http://other\r\n", 200},
      {"Sec-Fetch-Site: none\r\n", 200},
      {"Sec-Fetch-Site: cross-site\r\n", 403},
      {"Sec-Fetch-Site: same-site\r\n", 403},
      {"Origin: http://localhost\r\n", 200},
      {"Origin: http://localhost:81\r\n", 403},
      {"Origin: null\r\n", 403},
      {"Referer: http://LOCALHOST/x?http://other\r\n", 200},
      {"Referer: http://other/?http://localhost/\r\n", 403},
  };
  for (const auto& [headers, status] : cases) {
    EXPECT_EQ(client.get("/change", headers).status, status) << headers;
    EXPECT_EQ(client.get("/%63hange", headers).status, status) << headers;
    EXPECT_EQ(client.get("/static", headers).status, 200) << headers;
    Client poster(server.port());
    EXPECT_EQ(poster.post("/echo", "x", headers).status, status) << headers;
  }
  EXPECT_EQ(server.changes, 10);
}

TEST(WebServer, GivesAConnectionAway) {
  Server server;
  Client client(server.port());
  client.send("GET /detach HTTP/1.1\r\n\r\nunread");
  EXPECT_TRUE(eventually([&] {
    const std::lock_guard guard(server.detachLock);
    return static_cast<bool>(server.detached) && server.getNumClients() == 0;
  }));
  server.close();
  const std::lock_guard guard(server.detachLock);
  EXPECT_EQ(server.unread, "unread");
  EXPECT_EQ(::write(server.detached.get(), "HTTP/1.1 101 X\r\n\r\n", 18), 18);
  EXPECT_EQ(client.receive().status, 101);
}

} // namespace
