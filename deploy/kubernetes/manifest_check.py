#!/usr/bin/python3
"""Checks the Kubernetes files beside it, which no cluster here can run.

What can be checked is: that the manifests parse as YAML and hold what an
Indexed Job of shares needs (and what they must agree on: the number of
completions and --shard auto/N, the volume, the image's paths, which the
Containerfile must install; the ladder's workers' Deployment, its token
from a mounted secret and its command line one that sparring takes); and
that the Job's own command lines, run here
once for each index with JOB_COMPLETION_INDEX set and $(VAR) expanded as
the kubelet does, then the table Job's, give the table of the same league
played on one machine.

    manifest_check.py SPARRING VORMAK
"""
import os
import re
import subprocess
import sys
import tempfile

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
problems = []


def check(condition, problem):
    if not condition:
        problems.append(problem)
    return condition


def load(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [doc for doc in yaml.safe_load_all(f) if doc is not None]


def image_paths():
    """Where the Containerfile's last stage puts files."""
    paths = []
    with open(os.path.join(HERE, "Containerfile"), encoding="utf-8") as f:
        text = f.read()
    final = text[text.rindex("\nFROM "):]
    for line in final.splitlines():
        words = line.split()
        if words[:1] == ["COPY"]:
            paths.append(words[-1])
    check("--target sparring vormak" in text, "the Containerfile does not build sparring and vormak")
    return paths


def pod(job):
    """The Job's pod template and its one container."""
    template = job.get("spec", {}).get("template", {}).get("spec", {})
    containers = template.get("containers", [])
    check(len(containers) == 1, f"{job['metadata']['name']}: not one container")
    check(template.get("restartPolicy") in ("Never", "OnFailure"),
          f"{job['metadata']['name']}: a Job's pods restart Never or OnFailure")
    return template, containers[0] if containers else {}


def mounted_claim(template, container):
    """The claim and the path it is mounted at."""
    volumes = {v["name"]: v for v in template.get("volumes", [])}
    for mount in container.get("volumeMounts", []):
        claim = volumes.get(mount["name"], {}).get("persistentVolumeClaim", {}).get("claimName")
        if claim:
            return claim, mount["mountPath"]
    check(False, "no volume of a claim is mounted")
    return None, None


def value_after(args, flag):
    return args[args.index(flag) + 1] if flag in args and args.index(flag) + 1 < len(args) else None


def expand(text, env):
    """$(NAME) as the kubelet expands it in command and args; $$ is a $."""
    return re.sub(r"\$\$|\$\(([A-Za-z_][A-Za-z0-9_]*)\)",
                  lambda m: "$" if m.group(0) == "$$" else env.get(m.group(1), m.group(0)), text)


def table_of(text):
    """The table without its think times, which vary from run to run."""
    return re.sub(r"\nthink time, .*?\n\n", "\n", text, flags=re.S)


def check_workers(sparring, installed):
    """The ladder's workers as a Deployment: a worker's command line that
    sparring takes, with its token from a mounted secret, in the image."""
    docs = load("ladder-workers.yaml")
    deployments = [d for d in docs if d.get("kind") == "Deployment"]
    if not check(len(deployments) == 1 and deployments[0].get("apiVersion") == "apps/v1",
                 "ladder-workers.yaml holds no apps/v1 Deployment"):
        return
    fields = deployments[0]["spec"]
    template = fields.get("template", {})
    check(fields.get("selector", {}).get("matchLabels") == template.get("metadata", {}).get("labels"),
          "the workers' Deployment selects pods other than its own")
    containers = template.get("spec", {}).get("containers", [])
    if not check(len(containers) == 1, "the workers' pods are not one container"):
        return
    container = containers[0]
    args = container.get("args", [])
    check(container.get("command", [None])[0] in installed, "the workers run a program the image does not have")
    check(args[:2] == ["ladder", "worker"], "the workers' args are not a ladder worker's")
    mounts = {m["mountPath"]: m["name"] for m in container.get("volumeMounts", [])}
    secrets = {v["name"] for v in template["spec"].get("volumes", []) if "secret" in v}
    token = value_after(args, "--token-file") or ""
    check(any(token.startswith(path + "/") and name in secrets for path, name in mounts.items()),
          "the worker's token is not read from a mounted secret")
    check("--token" not in args and "SPARRING_WORKER_TOKEN" not in str(container.get("env", [])),
          "the token is in the pod's arguments or environment, where more can read it")
    env = {e["name"]: "postgresql://worker@127.0.0.1:1/ladder" for e in container.get("env", [])}
    line = [sparring] + [expand(word, env) for word in args]
    # Its words as sparring reads them: taken (1, the token file missing
    # here), never a usage error (2).
    run = subprocess.run(line, capture_output=True, text=True)
    check(run.returncode != 2, f"sparring refuses the workers' command line: {run.stderr.strip()}")


def main():
    sparring, vormak = (os.path.abspath(p) for p in sys.argv[1:3])
    league_docs, table_docs = load("league-job.yaml"), load("league-table-job.yaml")
    installed = image_paths()
    check_workers(sparring, installed)
    claims = {d["metadata"]["name"]: d for d in league_docs if d.get("kind") == "PersistentVolumeClaim"}
    jobs = [d for d in league_docs if d.get("kind") == "Job"]
    if not check(len(jobs) == 1 and len(table_docs) == 1, "one league Job and one table Job"):
        return
    job, table_job = jobs[0], table_docs[0]
    for j in (job, table_job):
        check(j.get("apiVersion") == "batch/v1" and j.get("kind") == "Job",
              f"{j['metadata']['name']}: not a batch/v1 Job")
    job_fields = job["spec"]
    check(job_fields.get("completionMode") == "Indexed", "the league Job's completionMode is not Indexed")
    n = job_fields.get("completions")
    check(isinstance(n, int) and n >= 1, "completions is not a count")
    check(isinstance(job_fields.get("parallelism"), int) and 1 <= job_fields["parallelism"] <= n,
          "parallelism is not 1 to completions")
    template, container = pod(job)
    args = container.get("args", [])
    check(container.get("command", [None])[0] in installed, "the Job runs a program the image does not have")
    check(args[:1] == ["league"], "the Job's args do not start with league")
    check(value_after(args, "--shard") == f"auto/{n}",
          f"--shard is {value_after(args, '--shard')}, not auto/{n} for {n} completions")
    check("--resume" in args, "without --resume, a pod started again for its index fails")
    # Its robots boxed, where the pod lets it make namespaces; else the pod is the box.
    security = container.get("securityContext", {})
    boxed = (template.get("hostUsers") is False and security.get("procMount") == "Unmasked"
             and security.get("seccompProfile", {}).get("type") == "Unconfined")
    check(boxed or "--no-box" in args,
          "the pod neither lets sparring box its robots (hostUsers: false, procMount: Unmasked, "
          "seccomp Unconfined) nor plays them with --no-box")
    out = value_after(args, "--out") or ""
    check("$(JOB_COMPLETION_INDEX)" in out, "--out is not a folder of each index")
    claim, mount = mounted_claim(template, container)
    check(claim in claims, f"the claim {claim} is not in league-job.yaml")
    check("ReadWriteMany" in claims.get(claim, {}).get("spec", {}).get("accessModes", []),
          "the results' volume is not ReadWriteMany, which pods on several nodes need")
    check(mount is not None and out.startswith(mount + "/"), "--out is not on the mounted volume")
    for arg in args:
        if arg.startswith("/usr/"):
            check(arg in installed, f"{arg} is not in the image")
    table_template, table_container = pod(table_job)
    check(table_container.get("image") == container.get("image"), "the two Jobs run different images")
    check(mounted_claim(table_template, table_container) == (claim, mount), "the table Job mounts another volume")
    table_command = table_container.get("command", [])
    folders = out.replace("$(JOB_COMPLETION_INDEX)", "*")
    check(table_command[-1:] and table_command[-1].endswith(f"league-table --out {mount} {folders}"),
          "the table Job does not merge every index's folder into the volume")
    if problems:
        return

    # The Job's command lines run here, with a small league for its options'.
    with tempfile.TemporaryDirectory() as work:
        def local(text):
            for path, there in ((mount, work + "/results"), ("/usr/local/bin/sparring", sparring),
                                ("/usr/local/bin/vormak", vormak)):
                text = text.replace(path, there)
            return text
        small = list(args)
        small[small.index("--seeds") + 1] = "1-20"
        small[small.index("--keep") + 1] = "none"
        small += ["--ticks", "300"]
        os.mkdir(work + "/results")
        for index in range(n):
            env = dict(os.environ, JOB_COMPLETION_INDEX=str(index))
            line = [local(expand(word, env)) for word in container["command"] + small]
            run = subprocess.run(line, env=env, capture_output=True, text=True)
            if not check(run.returncode == 0, f"index {index}: {run.stderr.strip()}"):
                return
            check(f"share {index + 1} of {n} (JOB_COMPLETION_INDEX={index} of {n})" in run.stdout,
                  f"index {index} did not play share {index + 1} of {n}: {run.stdout[:200]}")
        run = subprocess.run([local(w) for w in table_command], capture_output=True, text=True)
        if not check(run.returncode == 0, f"the table Job: {run.stderr.strip()}"):
            return
        whole = [w for w in small[1:]]
        for flag in ("--shard", "--out"):
            at = whole.index(flag)
            del whole[at:at + 2]
        whole.remove("--resume")
        one = subprocess.run([sparring, "league", "--out", work + "/one"] + [local(w) for w in whole],
                             capture_output=True, text=True)
        check(one.returncode == 0, f"the league on one machine: {one.stderr.strip()}")
        with open(work + "/results/league.txt", encoding="utf-8") as merged, \
                open(work + "/one/league.txt", encoding="utf-8") as straight:
            a, b = merged.read(), straight.read()
        check(table_of(a) == table_of(b), f"the merged table differs:\n{a}\n---\n{b}")
        check(a.startswith("league: 20 battles\n"), f"not 20 battles: {a[:40]}")


if __name__ == "__main__":
    main()
    for problem in problems:
        print("FAIL:", problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print("PASS: the Indexed Job's manifests hold together and their shares make the whole league; "
          "the ladder's workers' Deployment runs a worker sparring takes")
