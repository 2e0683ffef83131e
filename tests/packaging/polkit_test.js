// The polkit rules of quorvel-terminal, run as polkitd runs them (it calls
// each rule with the action and the subject), with stand-ins for both.
"use strict";
const fs = require("fs");
const vm = require("vm");

const rules = [];
const Result = { NO: "no", YES: "yes", AUTH_SELF: "auth_self", AUTH_SELF_KEEP: "auth_self_keep",
                 AUTH_ADMIN: "auth_admin", AUTH_ADMIN_KEEP: "auth_admin_keep", NOT_HANDLED: null };
const polkit = { Result, addRule: (rule) => rules.push(rule), log: () => {},
                 addAdminRule: () => {}, spawn: () => { throw new Error("no programs"); } };
vm.runInNewContext(fs.readFileSync(process.argv[2], "utf8"), { polkit });

function decide(id, details, groups) {
    const action = { id, lookup: (key) => details[key] };
    const subject = { user: "screen", isInGroup: (g) => groups.includes(g), isInNetGroup: () => false };
    for (const rule of rules) {
        const result = rule(action, subject);
        if (result !== undefined && result !== null)
            return result;
    }
    return null;
}

const units = "org.freedesktop.systemd1.manage-units";
const cases = [
    // [what, action id, details, groups, expected]
    ["start an upgrade", units, { unit: "quorvel-upgrade@2.0.17.service", verb: "start" }, ["quorvel"], "yes"],
    ["start an escaped version", units, { unit: "quorvel-upgrade@2.0\\x7erc1.service", verb: "start" }, ["quorvel"], "yes"],
    ["set the clock", "org.freedesktop.timedate1.set-time", {}, ["quorvel"], "yes"],
    ["start, not in the group", units, { unit: "quorvel-upgrade@2.0.17.service", verb: "start" }, ["users"], null],
    ["stop an upgrade", units, { unit: "quorvel-upgrade@2.0.17.service", verb: "stop" }, ["quorvel"], null],
    ["restart an upgrade", units, { unit: "quorvel-upgrade@2.0.17.service", verb: "restart" }, ["quorvel"], null],
    ["start another unit", units, { unit: "ssh.service", verb: "start" }, ["quorvel"], null],
    ["start a look-alike", units, { unit: "quorvel-upgrade@2.0.17.service.d/x", verb: "start" }, ["quorvel"], null],
    ["start a look-alike", units, { unit: "xquorvel-upgrade@2.0.17.service", verb: "start" }, ["quorvel"], null],
    ["start a look-alike", units, { unit: "quorvel-upgrade@.service", verb: "start" }, ["quorvel"], null],
    ["start without details", units, {}, ["quorvel"], null],
    ["manage unit files", "org.freedesktop.systemd1.manage-unit-files", { unit: "quorvel-upgrade@2.0.17.service", verb: "start" }, ["quorvel"], null],
    ["set the time zone", "org.freedesktop.timedate1.set-timezone", {}, ["quorvel"], null],
];
let failed = 0;
for (const [what, id, details, groups, expected] of cases) {
    const got = decide(id, details, groups);
    if (got !== expected) {
        console.error(`FAIL: ${what} (${JSON.stringify(details)}, ${groups}): ${got}, not ${expected}`);
        failed++;
    }
}
if (failed) process.exit(1);
console.log("PASS");
