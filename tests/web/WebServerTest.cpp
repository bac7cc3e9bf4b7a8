// The server down to the bytes, with pages of the test's own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <platform/support.h>
#include <vantiflux/platform/pelorn/Exception.h>
#include <vantiflux/platform/pelorn/ThreadedWebServer.h>
#include <web/Client.h>

namespace {

using namespace std::chrono_literals;
using Pelorn::ProtocolHTTP;
using Pelorn::WebPage;
using test::Answer;
using test::Client;
using test::eventually;
using Request = ProtocolHTTP::Request;
using Reply = ProtocolHTTP::Reply;

/// A door that requests wait at.
class Door {
public:
  void pass() {
    std::unique_lock guard(lock_);
    ++waiting_;
    opened_.wait(guard, [this] { return open_; });
    --waiting_;
  }
  void open() {
    const std::lock_guard guard(lock_);
    open_ = true;
    opened_.notify_all();
  }
  int waiting() {
    const std::lock_guard guard(lock_);
    return waiting_;
  }

private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
  int waiting_ = 0;
};

class Server : public Pelorn::ThreadedWebServer {
public:
  explicit Server(const Pelorn::WebLimits& limits = {}) {
    setName("Test");
    setLimits(limits);
    add("/echo", &Server::echo, WebPage::Kind::TakesForm);
    add("/change", &Server::change, WebPage::Kind::Changes);
    add("/count", &Server::count);
    add("/big", &Server::big);
    add("/throw", &Server::fail);
    add("/wait", &Server::waitAtDoor);
    addPage("/static", Pelorn::WebPageStatic("static", 6, "text/plain"));
    addPage("/log", Pelorn::WebPageObject<Pelorn::WebServer>(this, &Pelorn::WebServer::createLogPage));
    open("127.0.0.1", 0, "", "");
  }
  ~Server() override {
    door.open();
    closeAndWait();
  }

  std::uint16_t port() const { return getSocketAddress().getServicePort(); }
  unsigned handleRequest(Pelorn::WebClient& client, Request& request) override {
    if (request.path != "/detach")
      return ThreadedWebServer::handleRequest(client, request);
    const std::lock_guard guard(detachLock);
    detached = client.detach(unread);
    return 0;
  }
  std::size_t getBodyLimit(const Request& request) const override {
    const std::size_t limit = ThreadedWebServer::getBodyLimit(request);
    return limit > 0 ? bodyLimit : 0;
  }

  static constexpr std::size_t bodyLimit = 1 << 20;
  static constexpr std::size_t bigSize = 64 << 20;
  Door door;
  std::atomic<int> changes{0};
  std::function<void()> firstChange = [] {};
  std::atomic<std::thread::id> changer; ///< the thread of the latest one
  std::mutex detachLock;                ///< guards the next two
  Pelorn::Descriptor detached;
  std::string unread;

private:
  void add(const char* path, int (Server::*operation)(const Request&, Reply&),
           WebPage::Kind kind = WebPage::Kind::Shows) {
    addPage(path, Pelorn::WebPageObject<Server>(this, operation, kind));
  }
  int echo(const Request& request, Reply& reply) {
    reply.body = request.method + '|' + ProtocolHTTP::createQuery(request.query) + '|' + request.body;
    return 1;
  }
  int change(const Request&, Reply&) {
    changer = std::this_thread::get_id();
    if (++changes == 1)
      firstChange();
    return 1;
  }
  int count(const Request&, Reply& reply) {
    reply.body = std::to_string(changer == std::this_thread::get_id() ? changes.load() : 0);
    return 1;
  }
  int big(const Request&, Reply& reply) {
    reply.body.assign(bigSize, 'x');
    return 1;
  }
  int fail(const Request& request, Reply&) {
    if (request.query.empty())
      throw std::runtime_error("<broken>");
    throw 1;
  }
  int waitAtDoor(const Request&, Reply& reply) {
    door.pass();
    reply.body = "through";
    return 1;
  }
};

void expectServing(const Server& server) {
  EXPECT_EQ(test::get(server.port(), "/static").body, "static");
}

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

// Each loop has one thread, so that it is seen who waited for whom.
TEST(WebServer, ServesOthersWhileOneAsksForMuch) {
  Pelorn::WebLimits limits;
  limits.blockedThreads = 0;
  Server server(limits);
  std::vector<Client> others; // some on each loop
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(others.emplace_back(server.port()).get("/static").status, 200);
  server.firstChange = [&others] {
    for (Client& other : others)
      other.send("GET /count HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(eventually([&] {
      return std::all_of(others.begin(), others.end(), [](const Client& other) {
        int onTheWay = 0;
        return ioctl(other.descriptor(), TIOCOUTQ, &onTheWay) == 0 && onTheWay == 0;
      });
    }));
  };
  Client busy(server.port());
  std::string all;
  for (int i = 0; i < 1000; ++i)
    all += "GET /change HTTP/1.1\r\n\r\n";
  busy.send(all);
  for (Client& other : others)
    EXPECT_LT(std::stoi(other.receive().body), 1000);
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(busy.receive().status, 200);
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

TEST(WebServer, EndsABodyThatDoesNot) {
  Pelorn::WebLimits limits;
  limits.linger = 100ms;
  const Server server(limits);
  for (const char* const path : {"/echo", "/static"}) {
    Client client(server.port());
    client.send(std::string("POST ") + path + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    while (client.send(chunk)) {
    }
    expectServing(server);
  }
}

TEST(WebServer, BoundsLinesBetweenThePiecesOfABody) {
  Pelorn::WebLimits limits;
  limits.linger = 100ms;
  const Server server(limits);
  for (const std::string piece : {"5;e=", "0\r\nTrailer: "}) {
    Client client(server.port());
    client.send("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + piece);
    const std::string more(100, 'x');
    while (client.send(more)) {
    }
    expectServing(server);
  }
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

TEST(WebServer, EndsClientsThatAreTooSlow) {
  Pelorn::WebLimits limits;
  limits.headTime = limits.bodyTime = limits.linger = 100ms;
  limits.rate = 1 << 30;
  Server server(limits);
  Client head(server.port()), body(server.port()), drops(server.port());
  head.send("GET /echo HTTP/1.1\r\nHo");
  body.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  EXPECT_EQ(head.receive().status, 408);
  EXPECT_EQ(body.receive().status, 408);
  // Each byte comes in time, and all of them too slowly.
  drops.send("POST /echo HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n");
  int dropped = 0;
  while (dropped < 1000000 && drops.send("x"))
    ++dropped;
  EXPECT_LT(dropped, 1000000);
  server.setLimits({});
  server.open("127.0.0.1", 0, "", "");
  expectServing(server);
}

TEST(WebServer, KeepsNoMoreThanItMay) {
  Pelorn::WebLimits limits;
  limits.memory = 200000;
  limits.bodyTime = 1h;
  const Server server(limits);
  const std::string head = "POST /echo HTTP/1.1\r\nContent-Length: ";
  for (int i = 0; i < 20; ++i) {
    {
      Client client(server.port()), large(server.port());
      EXPECT_EQ(client.post("/echo", std::string(90000, 'x')).status, 200);
      EXPECT_EQ(large.post("/echo", std::string(200001, 'x')).status, 503);
      EXPECT_EQ(client.get("/big").status, 503);
      std::optional<Client> slow; // another one each time: that may be refused which comes later
      EXPECT_TRUE(eventually([&] {
        slow.emplace(server.port()).send(head + "190000\r\n\r\n" + std::string(160000, 'x'));
        return Client(server.port()).post("/echo", std::string(70000, 'x')).status == 503;
      }));
      EXPECT_EQ(Client(server.port()).post("/echo", std::string(60000, 'x')).status, 200) << "beside that, too";
    }
    EXPECT_TRUE(eventually([&] { return server.getNumClients() == 0; })) << "what has gone counts no more";
  }
}

TEST(WebServer, MakesRoomAmongItsConnections) {
  Pelorn::WebLimits limits;
  limits.connections = 4;
  limits.idle = limits.headTime = 1h;
  const Server server(limits);
  std::vector<Client> clients;
  for (int i = 0; i < 12; ++i) // those before make room, the first first
    EXPECT_EQ(clients.emplace_back(server.port()).get("/static").status, 200) << i;
  EXPECT_TRUE(clients[0].readToEnd());
  for (int i = 0; i < 6; ++i)
    clients.emplace_back(server.port()).send("GET /static HTTP/1.1\r\nHost");
  EXPECT_EQ(clients.emplace_back(server.port()).get("/static").status, 200) << "where nobody is idle too";
  EXPECT_LE(server.getNumClients(), 4U);
}

TEST(WebServer, EndsClientsThatDoNothing) {
  Pelorn::WebLimits limits;
  limits.idle = limits.stall = 100ms;
  const Server server(limits);
  Client idle(server.port()), reader;
  reader.setReceiveBuffer(4096);
  ASSERT_TRUE(reader.connect(server.port()));
  reader.send("GET /big HTTP/1.1\r\n\r\n");
  std::size_t size = 1;
  EXPECT_TRUE(idle.readToEnd(&size));
  EXPECT_EQ(size, 0U);
  pollfd reply{reader.descriptor(), POLLIN, 0}; // it has been accepted then
  EXPECT_EQ(poll(&reply, 1, 60000), 1);
  EXPECT_TRUE(eventually([&] { return server.getNumClients() == 0; })) << "one that takes nothing is ended too";
  EXPECT_TRUE(reader.readToEnd(&size));
  EXPECT_LT(size, Server::bigSize);
}

/// For the length of a scope, as many descriptors as a test asks for.
class DescriptorLimit {
public:
  DescriptorLimit() { getrlimit(RLIMIT_NOFILE, &before_); }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &before_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  bool set(rlim_t count) const {
    rlimit wanted = before_;
    wanted.rlim_cur = std::min(count, before_.rlim_max);
    return setrlimit(RLIMIT_NOFILE, &wanted) == 0 && wanted.rlim_cur == count;
  }

private:
  rlimit before_{};
};

std::size_t numberOfThreads() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(WebServer, SpendsNoThreadOnAThousandConnections) {
  const DescriptorLimit limit;
  if (!limit.set(4096))
    GTEST_SKIP() << "the system does not let a process have so many descriptors";
  const Server server;
  expectServing(server);
  const std::size_t threads = numberOfThreads();
  std::vector<Client> clients;
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(clients.emplace_back(server.port()).get("/static").status, 200) << i;
  EXPECT_EQ(server.getNumClients(), 1000U);
  EXPECT_LT(numberOfThreads(), threads + 32) << "a few may have stood in for one that was held up";
  for (Client& client : clients)
    client.send("GET /echo?again HTTP/1.1\r\n\r\n");
  for (Client& client : clients)
    EXPECT_EQ(client.receive().body, "GET|again=|");
}

std::size_t numberOfDescriptors() {
  const std::filesystem::directory_iterator descriptors("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(descriptors), end(descriptors)));
}

const std::size_t descriptorsAtStart = numberOfDescriptors();

TEST(WebServer, MakesRoomWhenDescriptorsRunOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer looks at memory by means of descriptors";
#endif
  ASSERT_TRUE(eventually([] { return numberOfDescriptors() <= descriptorsAtStart; }))
      << "earlier servers give theirs back";
  const Server server;
  const DescriptorLimit limit;
  std::vector<Client> clients(60); // all have their own descriptors now
  ASSERT_TRUE(clients[0].connect(server.port()));
  ASSERT_EQ(clients[0].get("/static").status, 200);
  // None is left below the highest in use.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename()));
  std::vector<Pelorn::Descriptor> fillers;
  for (int filler = 0; filler <= highest; filler = fillers.back().get())
    fillers.emplace_back(dup(0));
  fillers.pop_back();
  ASSERT_TRUE(limit.set(static_cast<rlim_t>(highest) + 1));
  for (std::size_t i = 1; i < clients.size(); ++i) {
    ASSERT_TRUE(clients[i].connect(server.port()));
    EXPECT_EQ(clients[i].get("/static").status, 200) << i;
  }
  EXPECT_TRUE(clients[0].readToEnd());
}

TEST(WebServer, ServesOthersWhileRequestsWait) {
  Server server;
  std::vector<Client> waiting;
  for (int i = 0; i < 24; ++i)
    waiting.emplace_back(server.port()).send("GET /wait HTTP/1.1\r\n\r\nGET /echo?then HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(eventually([&] { return server.door.waiting() == 24; }));
  for (int i = 0; i < 8; ++i)
    expectServing(server);
  server.door.open();
  for (Client& client : waiting) {
    EXPECT_EQ(client.receive().body, "through");
    EXPECT_EQ(client.receive().body, "GET|then=|");
  }
}

TEST(WebServer, ClosesWithoutWaitingAndStillReplies) {
  auto server = std::make_unique<Server>();
  const std::uint16_t port = server->port();
  Client waiting(port), idle(port);
  EXPECT_EQ(idle.get("/static").status, 200);
  waiting.send("GET /wait HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(eventually([&] { return server->door.waiting() == 1; }));
  server->close();
  EXPECT_FALSE(server->getSocketAddress().isValid());
  EXPECT_TRUE(idle.readToEnd());
  EXPECT_FALSE(Client().connect(port));
  server->open("127.0.0.1", port, "", "");
  expectServing(*server);
  server->close();
  server->door.open();
  const Answer answer = waiting.receive();
  EXPECT_EQ(answer.body, "through");
  EXPECT_EQ(answer.header("Connection"), "close");
  EXPECT_TRUE(waiting.readToEnd());
  server.reset(); // waits for whoever is still inside
  EXPECT_THROW(Server().open("192.0.2.1", 0, "", ""), Pelorn::IOException);
}

TEST(WebServer, EndsClientsThatComeWhileItCloses) {
  for (int i = 0; i < 100; ++i) {
    Server server;
    const std::uint16_t port = server.port();
    std::vector<Client> clients(20);
    std::atomic<std::size_t> connected{0};
    std::thread comer([&] {
      for (Client& client : clients)
        connected += client.connect(port) ? 1 : 0;
    });
    EXPECT_TRUE(eventually([&] { return connected > 0; }));
    server.close();
    comer.join();
    for (std::size_t k = 0; k < connected; ++k) {
      clients[k].send("GET /static HTTP/1.1\r\n\r\n"); // the system may tell only who says something
      EXPECT_TRUE(clients[k].readToEnd());
    }
  }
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
