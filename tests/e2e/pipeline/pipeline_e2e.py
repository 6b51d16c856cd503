#!/usr/bin/env python3
"""LumbrelBatch /pipeline end to end, on a stand-in tree of 30 projects with
references across agents and a DLL that fails to build.

The GitLab pipeline is run for real by gitlab-ci-local, from the parent file
the guides show: its plan job writes the child pipeline, its trigger job runs
it from the plan job's artifacts. The shell executor with --shell-isolation
(each job in a folder of its own with only the artifacts of the jobs it
needs), four jobs at once, each job a Wine prefix of its own copied from a
template, so that each job is an agent with its own registry. The stand-in
builder fails a type library reference whose LIBID that registry does not
know (StandinRequireRegistered=1), as an agent's IDE does. The GitHub and Azure files are checked by validators, since those
engines cannot run here. Every engine's file comes out the same twice.

Run by ctest inside a Wine session (tools/wine-session.sh): WINEPREFIX is
the template every agent is copied from.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import uuid
import fnmatch
import xml.etree.ElementTree as ElementTree

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
AGENTS = 4
LANES = 2
# What the plan command of the parent file gets instead of its own switches
# after DIRECTORY: the test's lanes, and an overhead as short as its builds,
# so that the tree is cut over every agent.
PLAN_SWITCHES = ["/agents", str(AGENTS), "/jobs", str(LANES), "/job-overhead", "5", "/tags", "vb6"]
PLAN_COMMAND = re.compile(r"^LumbrelBatch\.exe /pipeline gitlab (\S+) /make32 src(?= )")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def run(command, cwd, env=None, accept=(0,)):
    print("$ " + " ".join(command), flush=True)
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL)
    text = done.stdout.decode("utf-8", "replace")
    if done.returncode not in accept:
        print(text)
        raise SystemExit("exit code %d: %s" % (done.returncode, " ".join(command)))
    return done.returncode, text


# name: (folder, type, extension, uses, extra keys). Every library is a real
# type library (StandinTypeLibId) that the stand-in registers where it builds it.
def tree_shape():
    libraries = {
        "Base": [], "Util": ["Base"], "Data": ["Base", "Util"], "Net": ["Base"], "Crypt": ["Util"],
        "Report": ["Data", "Net"], "Bad": ["Util"], "BadPlug": ["Bad", "Data"], "Grid": ["Base"],
    }
    shape = {}
    for name, uses in libraries.items():
        kind = ("Control", "ocx") if name == "Grid" else ("OleDll", "dll")
        shape[name] = ("Libs", kind[0], kind[1], uses, ["StandinExitCode=1"] if name == "Bad" else [])
    pool = ["Base", "Util", "Data", "Net", "Crypt", "Report", "Grid"]
    for number in range(1, 21):
        uses = [pool[number % 7], pool[(number * 3) % 7]]
        if number % 5 == 0:
            uses.append("Report")
        shape["App%02d" % number] = ("Apps", "Exe", "exe", sorted(set(uses)), [])
    shape["BadApp"] = ("Apps", "Exe", "exe", ["BadPlug", "Util"], [])
    return shape


def write_tree(checkout, shape):
    libids = {name: "{%s}" % str(uuid.uuid4()).upper() for name in shape}
    for index, (name, (folder, kind, extension, uses, extra)) in enumerate(sorted(shape.items())):
        lines = ["Type=" + kind, "Name=\"%s\"" % name, "ExeName32=\"%s.%s\"" % (name, extension),
                 "Path32=\"..\\..\\..\\bin\"", "Module=m%s; m%s.bas" % (name, name)]
        for used in uses:
            used_extension = shape[used][2]
            lines.append("Reference=*\\G%s#1.0#0#..\\..\\..\\bin\\%s.%s#%s" % (libids[used], used, used_extension, used))
        if extension != "exe":
            lines += ["StandinTypeLibId=" + libids[name], "StandinTypeLibVersion=1.0"]
        lines += ["StandinRequireRegistered=1", "StandinRunMs=%d" % (200 + 100 * (index % 5))] + extra
        project = os.path.join(checkout, "src", folder, name, name + ".vbp")
        os.makedirs(os.path.dirname(project), exist_ok=True)
        with open(project, "wb") as out:
            out.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
        with open(os.path.join(os.path.dirname(project), "m%s.bas" % name), "wb") as out:
            out.write(b"Attribute VB_Name = \"m" + name.encode() + b"\"\r\n")


def copy_template(prefix, template):
    def not_temporary(folder, names):
        return names if os.path.basename(folder).lower() == "temp" else []

    def link(source, target):
        try:
            os.link(source, target)
        except FileNotFoundError:
            pass

    shutil.copytree(prefix, template, symlinks=True, ignore=not_temporary, copy_function=link,
                    ignore_dangling_symlinks=True)
    # Wine replaces a registry file whole when it saves: each agent gets real copies.
    for name in ("system.reg", "user.reg", "userdef.reg"):
        os.remove(os.path.join(template, name))
        shutil.copyfile(os.path.join(prefix, name), os.path.join(template, name))


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def write_agent_shim(folder, batch, standin, work):
    """LumbrelBatch.exe on the PATH of the jobs: each job an agent with a Wine
    prefix of its own, hard links to the template's files but real copies of
    the registry files, which Wine replaces whole when it saves."""
    os.makedirs(folder, exist_ok=True)
    shim = os.path.join(folder, "LumbrelBatch.exe")
    with open(shim, "w") as out:
        out.write("""#!/bin/sh
set -eu
template="$LUMBREL_E2E_TEMPLATE"
prefix="$LUMBREL_E2E_WORK/agents/$CI_JOB_NAME"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cp -al "$template" "$prefix"
for file in system.reg user.reg userdef.reg; do
    rm -f "$prefix/$file"
    cp "$template/$file" "$prefix/$file"
done
# A fresh agent: no settings file, records or build-state notes of the
# template's (other tests write theirs there meanwhile, and a link would share
# the file), the builder's location alone in a VB.INI of its own.
find "$prefix/drive_c/windows" -maxdepth 1 \( -iname lumbrel.ini -o -iname vb.ini \) -exec rm -f {} +
find "$prefix/drive_c/users" -maxdepth 4 -type d -iname lumbrel -path '*AppData/Local/*' -exec rm -rf {} +
printf '[Visual Basic]\\r\\nvb32location=%s\\r\\n' '""" + windows_path(standin) + """' >"$prefix/drive_c/windows/VB.INI"
export WINEPREFIX="$prefix"
export LUMBREL_STANDIN_LOG="$LUMBREL_E2E_WORK/logs/$CI_JOB_NAME.log"
export LUMBREL_STANDIN_TIMELINE="$LUMBREL_E2E_WORK/logs/$CI_JOB_NAME.timeline"
# What a child job is told of its parent pipeline, for the test to see.
printf '%s\\n' "${PARENT_PIPELINE_ID:-}" >"$LUMBREL_E2E_WORK/logs/$CI_JOB_NAME.parent"
status=0
wine '""" + batch + """' "$@" || status=$?
# The agent's server and services end with its job: nothing of it outlives the job.
wineserver -k 2>/dev/null || true
exit $status
""")
    os.chmod(shim, 0o755)


def generate(engine, file, checkout, batch, env, more=(), switches=PLAN_SWITCHES):
    _, text = run(["wine", batch, "/pipeline", engine, file, "/make32", "src"] + list(switches) + list(more),
                  checkout, env)
    with open(os.path.join(checkout, file), "rb") as written:
        return written.read(), text


def validate_github(path, env):
    code, text = run(["action-validator", path], os.path.dirname(path), env, accept=(0, 1))
    check(code == 0, "action-validator accepts the GitHub workflow:\n" + text)


def validate_azure(path, env):
    code, text = run(["node", os.path.join(HERE, "validate_azure.js"), os.path.join(HERE, "azure-pipelines.schema.json"),
                      path], os.path.dirname(path), env, accept=(0, 1))
    check(code == 0, "the Azure Pipelines file validates:\n" + text)


class Parent:
    """The parent file of the guides: its plan job (the one that runs
    /pipeline), the child file that job writes, and its trigger job."""

    def __init__(self, path):
        with open(path, encoding="utf-8", newline="") as parent:
            self.text = parent.read()
        jobs = {name: job for name, job in yaml.safe_load(self.text).items() if isinstance(job, dict)}
        self.plan_job, self.command = next(((name, line) for name, job in jobs.items()
                                            for line in job.get("script", []) if PLAN_COMMAND.match(line)),
                                           (None, ""))
        self.trigger_job, trigger = next(((name, job) for name, job in jobs.items() if "trigger" in job), (None, {}))
        if self.plan_job is None or self.trigger_job is None:
            raise SystemExit("%s: no job runs LumbrelBatch.exe /pipeline gitlab FILE /make32 src, or no job "
                             "triggers a child pipeline" % path)
        self.child = PLAN_COMMAND.match(self.command).group(1)
        self.plan_artifacts = jobs[self.plan_job].get("artifacts", {}).get("paths", [])
        self.trigger_variables = trigger.get("variables", {})
        includes = trigger.get("trigger", {}).get("include", [])
        check(len(includes) == 1 and "artifact" in includes[0] and "job" in includes[0],
              "the trigger job includes one artifact of one job: %s" % includes)
        self.include = includes[0] if includes else {}

    def for_test(self):
        """The parent file with the test's switches in its plan command, the rest as it is."""
        command = PLAN_COMMAND.match(self.command).group(0) + " " + " ".join(PLAN_SWITCHES)
        check(self.text.count(self.command) == 1, "the plan command is on one line of its own")
        return self.text.replace(self.command, command)


def check_parent_schema(parent_path, work, env):
    """gitlab-ci-local's check of the parent file as the guides show it."""
    folder = os.path.join(work, "parent-schema")
    os.makedirs(folder)
    shutil.copyfile(parent_path, os.path.join(folder, ".gitlab-ci.yml"))
    code, text = run(["gitlab-ci-local", "--list"], folder, env, accept=(0, 1))
    check(code == 0 and "Invalid" not in text, "the parent file passes gitlab-ci-local's schema check:\n" + text)


def check_list_file_chain(parent, work, batch, env):
    """A share too long for a command line is a list file that the child job
    gets from the plan job through the parent pipeline: the plan job keeps it
    among its artifacts, and the trigger job passes the variable that names
    the parent pipeline. gitlab-ci-local runs no such need, so the files are
    compared."""
    tree = os.path.join(work, "long-lists")
    # One agent: every project in one job, a list longer than a shell takes.
    write_tree(tree, {"LongNamedProjectNumber%03d" % number: ("Apps", "Exe", "exe", [], []) for number in range(150)})
    # As in the plan job, which names itself to the child's need.
    plan_env = dict(env)
    plan_env["CI_JOB_NAME"] = parent.plan_job
    child, summary = generate("gitlab", parent.child, tree, batch, plan_env,
                              switches=["/agents", "1"] + PLAN_SWITCHES[2:])
    lists = re.findall(r"^    - pipeline: \$(\w+)\n      job: (\S+)$", child.decode("utf-8"), re.MULTILINE)
    list_files = sorted(os.path.relpath(path, tree) for path in glob.glob(os.path.join(tree, "*.txt")))
    check(len(lists) == 1 and len(list_files) == 1, "one job's list in a file: %s, %s\n%s" % (lists, list_files, summary))
    for variable, job in lists:
        check(job == parent.plan_job, "the child's list comes from the plan job (%s)" % job)
        check(parent.trigger_variables.get(variable) == "$CI_PIPELINE_ID",
              "the trigger job passes %s, the parent pipeline (%s)" % (variable, parent.trigger_variables))
    for list_file in list_files:
        check(any(fnmatch.fnmatchcase(list_file, pattern) for pattern in parent.plan_artifacts),
              "%s is among the plan job's artifacts %s" % (list_file, parent.plan_artifacts))


def read_log_lines(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as log:
        return log.read().decode("utf-8", "replace").splitlines()


def run_pipeline(checkout, file, work, options, env, jobs, shape):
    """Runs the GitLab file in the checkout (a git repository made here), each
    job an agent of its own; what each job's report says of each project, how
    often each was built, and when each build started and ended."""
    git = ["git", "-c", "user.email=e2e@lumbrel.invalid", "-c", "user.name=e2e"]
    run(["git", "init", "-q"], checkout)
    run(["git", "remote", "add", "origin", "https://lumbrel.invalid/tree.git"], checkout)
    run(git + ["add", "-A"], checkout)
    run(git + ["commit", "-qm", "tree"], checkout)

    os.makedirs(os.path.join(work, "logs"))
    shims = os.path.join(work, "shims")
    write_agent_shim(shims, options.batch, options.standin, work)
    agent_env = dict(env)
    agent_env["PATH"] = shims + os.pathsep + env["PATH"]
    agent_env["LUMBREL_E2E_WORK"] = work
    _, text = run(["gitlab-ci-local", "--file", file, "--shell-isolation", "--concurrency", str(AGENTS),
                   "--no-artifacts-to-source"], checkout, agent_env, accept=(0, 1))
    print(text)

    # Each job's report, from its own folder.
    results = {}
    for job in jobs:
        report = os.path.join(checkout, ".gitlab-ci-local", "builds", job, job + ".junit.xml")
        check(os.path.exists(report), job + ": its JUnit report is there")
        if not os.path.exists(report):
            continue
        for case in ElementTree.parse(report).getroot().iter("testcase"):
            name = os.path.splitext(case.get("name").replace("\\", "/").split("/")[-1])[0]
            failure = case.find("failure")
            skipped = case.find("skipped")
            verdict = "failed" if failure is not None else "skipped" if skipped is not None else "passed"
            message = (failure if failure is not None else skipped).get("message", "") if verdict != "passed" else ""
            check(name not in results, name + ": in one job's report only")
            results[name] = (job, verdict, message)
    check(sorted(results) == sorted(shape), "every project in a report: %s" % sorted(set(shape) ^ set(results)))

    # The builds: each project's /MAKE calls, starts and ends, over all agents.
    makes = {}
    starts, ends = {}, {}
    for log in glob.glob(os.path.join(work, "logs", "*.log")):
        for line in read_log_lines(log):
            match = re.search(r"\\([A-Za-z0-9]+)\.vbp", line, re.IGNORECASE)
            if "/MAKE" in line.upper() and match:
                makes[match.group(1)] = makes.get(match.group(1), 0) + 1
    for timeline in glob.glob(os.path.join(work, "logs", "*.timeline")):
        for line in read_log_lines(timeline):
            event, at, project = line.split(" ", 2)
            name = os.path.splitext(project.replace("\\", "/").split("/")[-1])[0]
            (starts if event == "start" else ends)[name] = int(at)

    return results, makes, starts, ends


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--batch", required=True)
    arguments.add_argument("--standin", required=True)
    arguments.add_argument("--work", required=True)
    arguments.add_argument("--parent", required=True)
    options = arguments.parse_args()

    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    checkout = os.path.join(work, "checkout")
    shape = tree_shape()
    write_tree(checkout, shape)
    env = dict(os.environ)
    # The agents' template: the session's prefix as its files are now, linked
    # rather than copied, without what other tests keep in its temporary
    # folder meanwhile (a file that goes away during a copy would stop it).
    template = os.path.join(work, "template")
    copy_template(env["WINEPREFIX"], template)
    env["LUMBREL_E2E_TEMPLATE"] = template
    # The first Wine process of a server starts services that hold its output open.
    subprocess.run(["wine", "cmd", "/c", "exit"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    parent = Parent(options.parent)
    check_parent_schema(options.parent, work, env)
    check_list_file_chain(parent, work, options.batch, env)

    # Every engine's file, twice: the same bytes for the same tree and options.
    files = {"gitlab": parent.child, "github": "lumbrel-github.yml", "azure": "azure-pipelines.yml"}
    written = {}
    for engine, file in files.items():
        first, summary = generate(engine, file, checkout, options.batch, env)
        second, _ = generate(engine, file, checkout, options.batch, env)
        check(first == second, engine + ": the same file on a second run")
        check(first.startswith(b"# Written by LumbrelBatch"), engine + ": says how it was made")
        written[engine] = first
        print(summary)
    validate_github(os.path.join(checkout, files["github"]), env)
    validate_azure(os.path.join(checkout, files["azure"]), env)

    with open(os.path.join(checkout, files["gitlab"]), encoding="utf-8") as pipeline:
        jobs = re.findall(r"^(lumbrel_\d+):$", pipeline.read(), re.MULTILINE)
    check(len(jobs) > 1, "the tree is cut into jobs (%d)" % len(jobs))

    # The same jobs without /register, in a checkout of their own: the same
    # tree, the GitLab file as written but for that switch.
    unregistered_checkout = os.path.join(work, "unregistered-checkout")
    shutil.copytree(checkout, unregistered_checkout)
    with open(os.path.join(unregistered_checkout, files["gitlab"]), "r+", encoding="utf-8") as pipeline:
        text = pipeline.read()
        check(" /register " in text, "the jobs register what they use of the others")
        pipeline.seek(0)
        pipeline.write(text.replace(" /register ", " "))
        pipeline.truncate()

    # The parent pipeline: the child file is not in the checkout, its plan job writes it.
    os.remove(os.path.join(checkout, files["gitlab"]))
    with open(os.path.join(checkout, ".gitlab-ci.yml"), "w", encoding="utf-8", newline="") as out:
        out.write(parent.for_test())
    registered = os.path.join(work, "registered")
    results, makes, starts, ends = run_pipeline(checkout, ".gitlab-ci.yml", registered, options, env, jobs, shape)
    # What the trigger job names is what the plan job wrote, as /pipeline writes it for this tree.
    artifact = os.path.join(checkout, ".gitlab-ci-local", "artifacts", str(parent.include.get("job")),
                            str(parent.include.get("artifact")))
    check(os.path.exists(artifact), "the trigger job's artifact %s of %s is there" %
          (parent.include.get("artifact"), parent.include.get("job")))
    if os.path.exists(artifact):
        with open(artifact, "rb") as produced:
            check(produced.read() == written["gitlab"], "the plan job's child pipeline is the one /pipeline writes")
    # The child pipeline that gitlab-ci-local took from it (it takes none from a missing artifact, silently).
    included = {}
    child = os.path.join(checkout, ".gitlab-ci-local", "includes", "triggers", "%s.yml" % parent.trigger_job)
    if os.path.exists(child):
        with open(child, encoding="utf-8") as triggered:
            included = yaml.safe_load(triggered) or {}
    ran = sorted(name for name, job in included.items() if isinstance(job, dict))
    check(ran == sorted(jobs), "the trigger job ran the child pipeline's jobs: %s" % ran)
    for job in jobs:
        told = read_log_lines(os.path.join(registered, "logs", job + ".parent"))
        check(told != [] and told[0].isdigit(), job + ": knows its parent pipeline (%s)" % told)
    broken = {"Bad", "BadPlug", "BadApp"}
    for name, (folder, kind, extension, uses, extra) in sorted(shape.items()):
        job, verdict, message = results.get(name, ("?", "missing", ""))
        if name in broken - {"Bad"}:
            check(makes.get(name, 0) == 0, name + ": never built, since what it uses failed")
            check(verdict != "passed" and "Bad" in message,
                  name + ": 中止 in %s's report with its reason (%s: %s)" % (job, verdict, message))
            continue
        check(makes.get(name, 0) == 1, name + ": built once (%d)" % makes.get(name, 0))
        if name == "Bad":
            check(verdict == "failed", "Bad: failed in its report")
            continue
        # Passed with StandinRequireRegistered: built against registered libraries only.
        check(verdict == "passed", name + ": built in %s (%s: %s)" % (job, verdict, message))
        for used in uses:
            check(used in ends and name in starts and ends[used] <= starts[name],
                  name + ": started after %s had ended" % used)

    # The next plan takes the build times from the jobs' traces (artifacts),
    # every project that a builder ran: all but what waited on the failure.
    traces = []
    for job in jobs:
        trace = os.path.join(checkout, ".gitlab-ci-local", "builds", job, job + ".trace.json")
        check(os.path.exists(trace), job + ": its trace is there")
        if os.path.exists(trace):
            # Relative: LumbrelBatch takes a value that starts with "/" for a switch.
            traces += ["/durations", os.path.relpath(trace, checkout)]
    _, summary = generate("gitlab", "lumbrel-timed.yml", checkout, options.batch, env, traces)
    check("ﾄﾚｰｽから %d個" % (len(shape) - 2) in summary, "the build times of the traces are planned with:\n" + summary)

    # Without /register, what refers to another job's library does not build:
    # the stand-in plays an agent's IDE, which finds a library by its
    # registration; what uses only its own job's libraries still builds.
    plain, _, _, _ = run_pipeline(unregistered_checkout, files["gitlab"], os.path.join(work, "unregistered"),
                                  options, env, jobs, shape)
    for name, (folder, kind, extension, uses, extra) in sorted(shape.items()):
        if name in broken or name not in results:
            continue
        from_others = [used for used in uses if results.get(used, ("?",))[0] != results[name][0]]
        unbuilt_own = [used for used in uses if used not in from_others and plain.get(used, ("?", "?"))[1] != "passed"]
        verdict = plain.get(name, ("?", "missing", ""))[1]
        # What waits on its own job's failure is 中止 before its builder would find anything missing.
        if unbuilt_own:
            check(verdict == "skipped", name + ": without /register, 中止 for %s (%s)" % (", ".join(unbuilt_own), verdict))
        elif from_others:
            check(verdict == "failed", name + ": without /register, %s of another job not found (%s)" %
                  (", ".join(from_others), verdict))
        else:
            check(verdict == "passed", name + ": without /register, built from its own job's libraries (%s)" % verdict)

    check(any(verdict == "failed" for _, verdict, _ in plain.values()),
          "without /register some project refers to a library of another job")

    if failures:
        print("%d of the checks failed" % len(failures))
        return 1
    print("the pipeline built the tree as planned")
    return 0


if __name__ == "__main__":
    sys.exit(main())
