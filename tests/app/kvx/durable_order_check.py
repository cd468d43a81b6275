"""Checks an strace -f -y log of a kvx run that wrote files: for every file
put in place, its data was flushed (syncfs, or fsync of the temporary)
after its last write and before its rename, its folder was flushed after
the rename, and that flush ended before the line saying it was written;
and every folder made for the files was flushed to the folder it was made
in before that line."""
import os
import re
import sys

LINE = re.compile(r'^(\d+)\s+(.*)$')
CALL = re.compile(r'^(\w+)\((.*)$')
RESUMED = re.compile(r'^<\.\.\. (\w+) resumed>(.*)$')


def events(path):
    """(name, args, start, end) for every call, in the order they began."""
    pending = {}
    done = []
    with open(path, encoding='latin-1') as log:
        for index, raw in enumerate(log):
            m = LINE.match(raw.rstrip('\n'))
            if not m:
                continue
            pid, body = m.groups()
            r = RESUMED.match(body)
            if r:
                if pid in pending:
                    name, args, start = pending.pop(pid)
                    done.append((name, args + r.group(2), start, index))
                continue
            c = CALL.match(body)
            if not c:
                continue
            if body.endswith('<unfinished ...>'):
                pending[pid] = (c.group(1), c.group(2), index)
            else:
                done.append((c.group(1), c.group(2), index, index))
    return done


def main(log, folder):
    calls = events(log)
    folder_name = os.path.basename(os.path.normpath(folder))
    writes_to = {}      # temporary's leaf -> end of its last write
    flushes = []        # (end, covers): covers is None for syncfs, else a temporary's leaf
    folder_flushes = []  # (start, end)
    lines = []          # (start, text) written to standard output
    renames = []        # (start, end, temporary leaf, output)
    made = []           # (end, folder it was made in, its name)
    all_flushes = []    # (start, end, folder flushed)
    for name, args, start, end in calls:
        fd = re.match(r'(\d+)<([^>]*)>', args)
        target = fd.group(2) if fd else ''
        if name == 'write' and fd and fd.group(1) == '1':
            lines.append((start, args))
        elif name == 'write' and '.tmp-' in target:
            writes_to[os.path.basename(target)] = end
        elif name == 'syncfs':
            flushes.append((end, None))
        elif name in ('fsync', 'fdatasync') and '.tmp-' in target:
            flushes.append((end, os.path.basename(target)))
        elif name == 'fsync' and os.path.basename(target) == folder_name:
            folder_flushes.append((start, end))
        if name == 'fsync' and fd:
            all_flushes.append((start, end, target))
        elif name in ('mkdir', 'mkdirat') and args.rstrip().endswith('= 0'):
            path = re.findall(r'"([^"]*)"', args)[0]
            # mkdir names the folder from the working folder (the checker's too).
            if name == 'mkdirat' and fd:
                path = os.path.join(target, path)
            path = os.path.normpath(os.path.join(os.getcwd(), path))
            made.append((end, os.path.dirname(path), os.path.basename(path)))
        elif name.startswith('rename') and args.rstrip().endswith('= 0'):
            names = re.findall(r'"([^"]*)"', args)
            renames.append((start, end, os.path.basename(names[0]), names[-1]))
    faults = []
    for start, end, temporary, output in renames:
        last_write = writes_to.get(temporary, -1)
        if not any(last_write < f_end < start and covers in (None, temporary)
                   for f_end, covers in flushes):
            faults.append(output + ': not flushed between its last write and its rename')
        # renameat names the output in its folder's descriptor: its leaf is
        # what the line ends its name with.
        leaf = re.compile(r'-> (?:[^\s]*/)?' + re.escape(os.path.basename(output)) + r'\b')
        said = [s for s, text in lines if leaf.search(text)]
        if not said:
            faults.append(output + ': no line says it was written')
            continue
        if not any(end < f_start and f_end < said[0] for f_start, f_end in folder_flushes):
            faults.append(output + ': its folder was not flushed between its rename and its line')
    first_line = min((s for s, _ in lines), default=len(calls) * 10)
    for end, parent, leaf in made:
        if not any(end < f_start and f_end < first_line and target == parent
                   for f_start, f_end, target in all_flushes):
            faults.append(f'{parent}/{leaf}: made, but {parent} was not flushed after it')
    print(f'{len(renames)} files put in place, {len(flushes)} data flushes, '
          f'{len(folder_flushes)} folder flushes, {len(made)} folders made')
    for fault in faults:
        print('FAULT:', fault)
    return 1 if faults or not renames else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
