#pragma once

namespace quorvel {

class AgentHost;
class ContentFetcher;
class Repository;
class SystemOperations;
class TCmdExecutor;

// What a protocol session acts on. All of these are shared by every
// connection and are safe to use from several threads.
struct SessionContext {
    const Repository& repository;
    SystemOperations& system;
    TCmdExecutor& commands;
    AgentHost& host;
    // Downloads from the content store; none: "FCH" and "FCS" are
    // refused as by an agent without a store.
    ContentFetcher* fetcher = nullptr;
};

} // namespace quorvel
