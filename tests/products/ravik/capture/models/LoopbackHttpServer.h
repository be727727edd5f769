/*
 * Runs a worker thread that polls the listening socket, accepts a client, answers it and closes
 * the connection before taking the next. The test thread fills the route table under a mutex and
 * reads the atomic counters while the worker runs. The socket is bound before the thread starts,
 * so the port is fixed from then on and needs no locking.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ravik_test
{

/** A tiny HTTP server on 127.0.0.1 (an ephemeral port) for download tests. It serves one
    connection at a time from a table of canned responses; every loop is bounded in time or bytes
    so that a broken client can never hang the test binary. */
class LoopbackHttpServer
{
public:
    // An announcedLength above the body's size imitates a broken download: announce 100, send 40,
    // and the connection closes 60 bytes short.
    struct Response
    {
        int status = 200;
        std::string body;
        int64_t announcedLength = -2;   // -2: the body's size; -1: no Content-Length
        bool endless = false;           // after the body, keep sending until the client goes
        bool stallAfterBody = false;    // after the body, send nothing until the client goes
    };

    // If binding or listening fails, port stays 0 and isListening() reports it. The worker is
    // started regardless, so the destructor can join it in either case.
    LoopbackHttpServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = 0;
        const int yes = 1;
        ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::listen (listener, 4) == 0)
        {
            // Port 0 let the system pick a free port; this reads back which one it chose.
            socklen_t length = sizeof (address);
            ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
            port = ntohs (address.sin_port);
        }
        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        // The flag comes first so that the worker leaves its loop, and the socket is closed after
        // the join because the worker polls it until then.
        stopping = true;
        worker.join();
        ::close (listener);
    }

    // May be called while the server runs; a second call for the same path replaces the response.
    // Paths are matched exactly, query string included.
    void route (const std::string& path, Response response)
    {
        const std::lock_guard<std::mutex> guard (lock);
        routes[path] = std::move (response);
    }

    std::string url (const std::string& path) const { return "http://127.0.0.1:" + std::to_string (port) + path; }
    int connections() const { return accepted.load(); }
    // Counts header bytes as well as body bytes, as handed to the socket, which can be more than
    // the client has read.
    int64_t bytesSent() const { return sent.load(); }
    bool isListening() const { return port != 0; }

private:
    static constexpr auto maxConnectionTime = std::chrono::seconds (60);
    static constexpr int64_t maxEndlessBytes = int64_t (1) << 30;

    void serve()
    {
        while (! stopping)
        {
            // The 50 ms timeout lets an idle worker notice stopping; a bare accept would block
            // until the next client.
            pollfd p { listener, POLLIN, 0 };
            if (::poll (&p, 1, 50) <= 0)
                continue;
            const int client = ::accept (listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++accepted;
            answer (client);
            ::close (client);
        }
    }

    // A closed connection polls as readable and then gives 0 bytes, or an error if it was reset. A
    // timeout means the client is still there. A byte that does arrive is consumed.
    bool clientGone (int client, int waitMs) const
    {
        pollfd p { client, POLLIN, 0 };
        if (::poll (&p, 1, waitMs) <= 0)
            return false;
        char byte;
        return ::recv (client, &byte, 1, MSG_DONTWAIT) <= 0;
    }

    bool sendAll (int client, const char* data, size_t size)
    {
        while (size > 0)
        {
            // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error return; otherwise SIGPIPE would end the test
            // process.
            const auto n = ::send (client, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
            data += n;
            size -= (size_t) n;
        }
        return true;
    }

    void answer (int client)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto expired = [&] { return stopping || std::chrono::steady_clock::now() - start > maxConnectionTime; };

        std::string request;
        // The whole text so far is searched each time, so a blank line split across two reads is
        // still found.
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 16384 && ! expired())
        {
            pollfd p { client, POLLIN, 0 };
            if (::poll (&p, 1, 50) <= 0)
                continue;
            char buffer[1024];
            const auto n = ::recv (client, buffer, sizeof (buffer), 0);
            if (n <= 0)
                return;
            request.append (buffer, (size_t) n);
        }

        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is 2 characters from index
        // 4: "/a". The method is ignored, and a request without a space gets a 404.
        const auto firstSpace = request.find (' ');
        const auto secondSpace = request.find (' ', firstSpace + 1);
        const auto path = firstSpace == std::string::npos ? std::string()
                                                           : request.substr (firstSpace + 1, secondSpace - firstSpace - 1);
        Response response;
        {
            // The response is copied so that the lock is not held during a slow transfer, which
            // would block route().
            const std::lock_guard<std::mutex> guard (lock);
            const auto it = routes.find (path);
            if (it != routes.end())
                response = it->second;
            else
                response.status = 404;
        }

        std::string head = "HTTP/1.1 " + std::to_string (response.status) + (response.status == 200 ? " OK" : " Error") + "\r\n";
        // With -1 the header is left out, and the client learns where the body ends from the
        // connection closing.
        const auto length = response.announcedLength == -2 ? (int64_t) response.body.size() : response.announcedLength;
        if (length >= 0)
            head += "Content-Length: " + std::to_string (length) + "\r\n";
        head += "Connection: close\r\n\r\n";

        if (! sendAll (client, head.data(), head.size()) || ! sendAll (client, response.body.data(), response.body.size()))
            return;

        if (response.endless)
        {
            const std::string chunk (65536, 'e');
            // Ends after 16384 chunks of 64 KB, which is 1 GB, if the client never hangs up. The
            // header still announces the body's size unless announcedLength says otherwise.
            for (int64_t total = 0; total < maxEndlessBytes && ! expired(); total += (int64_t) chunk.size())
                if (! sendAll (client, chunk.data(), chunk.size()))
                    return;
        }

        // The 20 ms wait inside clientGone paces this loop, so it does not spin.
        if (response.stallAfterBody)
            while (! expired() && ! clientGone (client, 20))
            {
            }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };
    std::atomic<int64_t> sent { 0 };
    // Guards routes. The counters and the stop flag are atomic and are used without it.
    std::mutex lock;
    std::map<std::string, Response> routes;
    std::thread worker;
};

} // namespace ravik_test
