#pragma once

namespace quorvel {

class AgentHost;
class ContentFetcher;
class Repository;
class SystemOperations;
class TCmdExecutor;
class UpgradeKeeper;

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
    // Null in an agent that cannot upgrade itself (a preview): "UPG" then
    // gets no reply, as from an agent before it.
    UpgradeKeeper* upgrades = nullptr;
};

} // namespace quorvel
