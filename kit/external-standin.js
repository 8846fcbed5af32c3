/*
 * Stand-in for the launcher's window.external, for building the login and game pages in an
 * ordinary browser. Include it before the page's own script:
 *
 *   <script src="external-standin.js" data-window="login"></script>   (or data-window="game")
 *
 * It offers the same eight commands with the same argument counts and refuses what the
 * launcher refuses: an unknown name, a wrong number of arguments, a null argument, a read or
 * an assignment instead of a call, and any call at all from a page whose address is not in
 * the skin's trusted_hosts list. Every call is logged to the console and to a small panel on
 * the page, with what the launcher would do. Optional attributes: data-panel="off" hides the
 * panel; data-trusted-hosts="..." is the skin's trusted_hosts value (without it, as without
 * the key, every page is trusted); data-main-page-seen="true" acts as if the main page (an
 * address holding web\main) had been shown before, which the game client hand-off needs (a
 * browser turns that backslash into '/', so it cannot be visited here).
 * ExternalStandin.navigate(url) logs what the launcher would do on a top-level navigation to
 * url (navigations inside frames never hand over).
 *
 * It does nothing inside the launcher itself: the launcher's browser engine has no Proxy, and
 * there the real window.external must stay in place.
 */
(function (global) {
  'use strict';
  if (typeof Proxy === 'undefined' || !global.document) return;

  var script = document.currentScript;
  var state = {
    window: (script && script.getAttribute('data-window')) || 'login',
    panel: !(script && script.getAttribute('data-panel') === 'off'),
    fullScreen: false,
    loginMinimised: false,
    gameTitle: null,
    mainPageSeen: !!(script && script.getAttribute('data-main-page-seen') === 'true'),
    trustedHosts: (script && script.getAttribute('data-trusted-hosts')) || ''
  };
  var log = [];

  // The launcher hands each argument over as text, converted as the system converts a script
  // value: numbers with up to 15 significant digits, booleans as -1 and 0.
  function numberText(n) {
    if (isNaN(n)) return 'NAN';
    if (!isFinite(n)) return n > 0 ? 'INF' : '-INF';
    if (n === Math.floor(n) && Math.abs(n) < 2147483648) return String(n);
    var exp = n.toExponential(14);
    var at = exp.indexOf('e');
    var exponent = parseInt(exp.slice(at + 1), 10);
    if (exponent < -4 || exponent >= 15) {
      var mantissa = exp.slice(0, at).replace(/\.?0+$/, '');
      var digits = String(Math.abs(exponent));
      return mantissa + 'E' + (exponent < 0 ? '-' : '+') + (digits.length < 2 ? '0' : '') + digits;
    }
    return n.toFixed(Math.max(0, 14 - exponent)).replace(/(\.\d*?)0+$/, '$1').replace(/\.$/, '');
  }

  function argumentText(value, name, index) {
    if (value === null)
      throw refuse(name, 'argument ' + (index + 1) + ' is null, which the launcher cannot turn into text');
    if (value === undefined) return '';
    if (typeof value === 'string') return value;
    if (typeof value === 'number') return numberText(value);
    if (typeof value === 'boolean') return value ? '-1' : '0';
    return String(value);
  }

  // Trusted hosts, read as the launcher reads the key: entries separated by commas, semicolons
  // or white space; "example.com", "*.example.com" (sub-domains only), an optional port,
  // "file:" for pages opened from local files. Letter case and one trailing dot do not count;
  // an address whose host cannot be read without doubt (user information, a backslash before
  // the path, other number forms of an IP address) is never trusted.
  function lowerAscii(text) {
    return String(text).replace(/[A-Z]+/g, function (m) { return m.toLowerCase(); });
  }

  function normalHost(host) {
    host = lowerAscii(host);
    return host.charAt(0) !== '[' && host.slice(-1) === '.' ? host.slice(0, -1) : host;
  }

  function readPort(text) {
    if (!/^[0-9]+$/.test(text)) return 0;
    var n = parseInt(text, 10);
    return n >= 1 && n <= 65535 ? n : 0;
  }

  function dottedQuad(host) {
    var parts = host.split('.');
    if (parts.length !== 4) return false;
    for (var i = 0; i < 4; i++)
      if (!/^(0|[1-9][0-9]{0,2})$/.test(parts[i]) || parseInt(parts[i], 10) > 255) return false;
    return true;
  }

  // 'name', 'ipv4', 'ipv6' or '' (not a host).
  function hostForm(host) {
    if (!host) return '';
    if (host.charAt(0) === '[')
      return /^\[[0-9a-f.:]*:[0-9a-f.:]*\]$/.test(host) && host.length >= 4 ? 'ipv6' : '';
    var labels = host.split('.');
    for (var i = 0; i < labels.length; i++) if (!/^[a-z0-9_-]+$/.test(labels[i])) return '';
    if (/^[0-9]+$/.test(labels[labels.length - 1])) return dottedQuad(host) ? 'ipv4' : '';
    return 'name';
  }

  function splitHostPort(text) {
    var m = text.charAt(0) === '[' ? /^(\[[^\]]*\])(?::(.*))?$/.exec(text) : /^([^:]*)(?::(.*))?$/.exec(text);
    return m ? { host: m[1], port: m[2] } : null;
  }

  function parseHostList(text) {
    var list = { set: false, files: false, hosts: [], bad: [] };
    var entries = String(text || '').split(/[,; \t\r\n\f\v]+/);
    for (var i = 0; i < entries.length; i++) {
      var entry = entries[i];
      if (!entry) continue;
      list.set = true;
      if (lowerAscii(entry) === 'file:') { list.files = true; continue; }
      var rest = entry, subdomains = false;
      if (rest.slice(0, 2) === '*.') { subdomains = true; rest = rest.slice(2); }
      var parts = entry.indexOf('://') < 0 && !/[\/\\?#@]/.test(rest) ? splitHostPort(rest) : null;
      var port = parts && parts.port !== undefined ? readPort(parts.port) : 0;
      var host = parts ? normalHost(parts.host) : '';
      var form = hostForm(host);
      if (!parts || (parts.port !== undefined && !port) || !form || (subdomains && form !== 'name')) {
        list.bad.push(entry);
        continue;
      }
      list.hosts.push({ host: host, subdomains: subdomains, port: port });
    }
    return list;
  }

  function startsWithDrive(path) {
    return /^[A-Za-z][:|]([\/\\]|$)/.test(path);
  }

  // { scheme: 'http' | 'https' | 'file' | 'script' | 'blank' | 'other', host, port, local }
  function readAddress(url) {
    url = String(url);
    if (/^(\\\\|\/\/)/.test(url)) return { scheme: 'file', local: false };
    var m = /^([A-Za-z][A-Za-z0-9+.-]*):/.exec(url);
    if (!m) return { scheme: 'other' };
    var scheme = lowerAscii(m[1]), rest = url.slice(m[0].length);
    if (scheme.length === 1) return { scheme: 'file', local: startsWithDrive(url) };
    if (scheme === 'http' || scheme === 'https') {
      var address = { scheme: scheme, host: null, port: 0 };
      if (rest.slice(0, 2) !== '//') return address;
      var authority = rest.slice(2).split(/[\/?#]/)[0];
      if (/[@\\]/.test(authority)) return address;
      var parts = splitHostPort(authority);
      if (!parts) return address;
      var port = parts.port === undefined ? (scheme === 'https' ? 443 : 80) : readPort(parts.port);
      var host = normalHost(parts.host);
      if (port && hostForm(host)) { address.host = host; address.port = port; }
      return address;
    }
    if (scheme === 'file') {
      if (rest.slice(0, 2) === '//') {
        rest = rest.slice(2);
        if (startsWithDrive(rest)) return { scheme: 'file', local: true };
        var end = rest.search(/[\/\\]/);
        var fileHost = end < 0 ? rest : rest.slice(0, end);
        if (fileHost && lowerAscii(fileHost) !== 'localhost') return { scheme: 'file', local: false };
        rest = end < 0 ? '' : rest.slice(end);
      }
      if (/^[\/\\]/.test(rest)) rest = rest.slice(1);
      return { scheme: 'file', local: startsWithDrive(rest) };
    }
    if (scheme === 'javascript' || scheme === 'vbscript') return { scheme: 'script' };
    if (scheme === 'about' && lowerAscii(rest) === 'blank') return { scheme: 'blank' };
    return { scheme: 'other' };
  }

  function listed(list, url) {
    var a = readAddress(url);
    if (a.scheme === 'file') return list.files && a.local;
    if ((a.scheme !== 'http' && a.scheme !== 'https') || !a.host) return false;
    for (var i = 0; i < list.hosts.length; i++) {
      var p = list.hosts[i];
      if (p.port && p.port !== a.port) continue;
      if (!p.subdomains ? a.host === p.host
          : a.host.length > p.host.length + 1 && a.host.slice(-p.host.length - 1) === '.' + p.host)
        return true;
    }
    return false;
  }

  function trusted(url) {
    var list = parseHostList(state.trustedHosts);
    return !list.set || listed(list, url);
  }

  // What the launcher does with a top-level navigation to an address it does not trust.
  function untrustedNavigation(url) {
    var a = readAddress(url);
    if (a.scheme === 'script' || a.scheme === 'blank') return null;
    return /^https?:\/\//i.test(url)
      ? 'not in trusted_hosts: the launcher cancels the navigation and opens the address in ' +
        "the player's browser; the page shown does not change"
      : 'not in trusted_hosts: the launcher cancels the navigation';
  }

  // Hand-off: after a navigation to an address holding "web\main", an http:// address with a
  // '#' starts the game client with "<fragment>|<address up to its last '/'>". A text with a
  // double quote or a control character could change the client's command line: the launcher
  // starts nothing then, and the page opens.
  function unsafe(text) {
    return /["\u0000-\u001f\u007f]/.test(text);
  }

  function handOff(url) {
    url = String(url);
    if (!trusted(url)) return null;
    if (url.indexOf('web\\main') >= 0) state.mainPageSeen = true;
    if (!state.mainPageSeen || url.indexOf('http://') < 0) return null;
    var hash = url.indexOf('#');
    if (hash < 0) return null;
    var params = url.slice(hash + 1) + '|' + url.slice(0, url.lastIndexOf('/') + 1);
    return unsafe(params) ? null : params;
  }

  function handOffText(params) {
    var text = 'hand-off: the game client starts with "' + params + '" and the launcher ends';
    var parts = params.split(/ +/).filter(function (p) { return p; }).length;
    if (parts > 1)
      text += ' (the client sees ' + parts + ' arguments: spaces split the text)';
    return text;
  }

  // The game window's title label is 70 x 18 pixels in a 9-point font: about five Chinese
  // characters or ten Latin letters. A rough width at 100 % display scaling.
  function titleWidth(text) {
    var width = 0;
    for (var i = 0; i < text.length; i++) width += text.charCodeAt(i) >= 0x2e80 ? 12 : 6;
    return width;
  }

  function meantFor(kind) {
    return kind === state.window ? '' : ' (meant for the ' + kind + ' window: in the ' +
      state.window + ' window the launcher does nothing)';
  }

  var commands = {
    home: { args: 0, window: 'either', effect: function () {
      return 'reloads the page shown now (it does not go to a start page)';
    } },
    set_name: { args: 1, window: 'game', effect: function (a) {
      if (state.window === 'game') state.gameTitle = a[0];
      var text = 'the game window title becomes "' + a[0] + '"' + meantFor(this.window);
      var width = titleWidth(a[0]);
      if (width > 70)
        text += '; at about ' + width + ' px it is wider than the 70 x 18 title label, which ' +
          'cuts it';
      return text;
    } },
    show_game: { args: 1, window: 'login', effect: function (a) {
      if (!trusted(a[0]))
        return 'nothing: ' + a[0] + ' is not in trusted_hosts, and the game window opens only ' +
          'a trusted address';
      var params = handOff(a[0]);
      var text = 'hides the login window background and opens the game window at ' + a[0] +
        '; this call returns only when the game window closes, and then the launcher ends' +
        meantFor(this.window);
      if (state.window === 'login' && !state.loginMinimised)
        text += '; the login page and its buttons stay on screen (call close_login() first)';
      if (params !== null) text += '; ' + handOffText(params);
      return text;
    } },
    close_login: { args: 0, window: 'login', effect: function () {
      if (state.window === 'login') state.loginMinimised = true;
      return 'minimises the login window' + meantFor(this.window);
    } },
    show_login: { args: 0, window: 'login', effect: function () {
      if (state.window === 'login') state.loginMinimised = false;
      return 'restores the login window' + meantFor(this.window);
    } },
    clear_cache: { args: 0, window: 'either', effect: function () {
      return "deletes every entry of the system's browser cache";
    } },
    full_screen: { args: 0, window: 'game', effect: function () {
      if (state.window !== this.window) return 'nothing' + meantFor(this.window);
      if (state.fullScreen) return 'nothing: the game window is already full screen';
      state.fullScreen = true;
      return 'the game window fills the screen';
    } },
    set_window: { args: 0, window: 'game', effect: function () {
      if (state.window !== this.window) return 'nothing' + meantFor(this.window);
      if (!state.fullScreen) return 'nothing: the game window is not full screen';
      state.fullScreen = false;
      return 'the game window leaves full screen and returns to its place';
    } }
  };

  function record(entry) {
    log.push(entry);
    var line = '[launcher] ' + entry.call + (entry.ok ? ' -> ' : ' REFUSED: ') + entry.effect;
    if (entry.ok) console.info(line); else console.error(line);
    showInPanel(entry);
  }

  function refuse(name, why) {
    var error = new TypeError('window.external.' + name + ': ' + why);
    error.launcherRefusal = true;
    return error;
  }

  function describeCall(name, args) {
    return name + '(' + Array.prototype.map.call(args, function (v) {
      return typeof v === 'string' ? JSON.stringify(v) : String(v);
    }).join(', ') + ')';
  }

  function run(name, args, how) {
    var command = commands[name];
    var call = describeCall(name, args) + (how ? ' [' + how + ']' : '');
    try {
      if (!trusted(global.location.href))
        throw refuse(name, 'this page (' + global.location.href + ') is not in trusted_hosts; ' +
          'the launcher refuses every command with "access denied" and runs nothing');
      if (args.length !== command.args)
        throw refuse(name, 'takes ' + command.args + ' argument' + (command.args === 1 ? '' : 's') +
          ', not ' + args.length + '; the launcher refuses the call and nothing runs');
      var texts = [];
      for (var i = 0; i < args.length; i++) texts.push(argumentText(args[i], name, i));
      record({ command: name, call: call, args: texts, ok: true, effect: command.effect(texts) });
      return undefined;  // no command gives the page a value
    } catch (error) {
      if (error.launcherRefusal)
        record({ command: name, call: call, args: [], ok: false, effect: error.message });
      throw error;
    }
  }

  // Reading a command without calling it runs nothing in the launcher: the read raises a
  // script error ("member not found"). A stand-in cannot tell a read from the first half of a
  // call, so a read that is not followed by a call in the same step is reported afterwards.
  function method(name) {
    var read = { called: false };
    Promise.resolve().then(function () {
      if (read.called) return;
      record({ command: name, call: name + ' [property read]', args: [], ok: false,
        effect: 'reading a command runs nothing: the launcher raises a script error (member ' +
          "not found) at the read; call it instead (to test for it, use '" + name +
          "' in window.external)" });
    });
    return function () {
      read.called = true;
      return run(name, arguments, '');
    };
  }

  var external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name === 'symbol') return undefined;
      if (Object.prototype.hasOwnProperty.call(commands, name)) return method(name);
      var error = refuse(name, 'the launcher has no command of this name (names are case-sensitive)');
      record({ command: name, call: name, args: [], ok: false, effect: error.message });
      throw error;
    },
    // An assignment runs nothing in the launcher: it raises a script error.
    set: function (target, name, value) {
      var known = typeof name !== 'symbol' && Object.prototype.hasOwnProperty.call(commands, name);
      var error = refuse(String(name), known
        ? 'an assignment runs nothing; the launcher raises a script error (member not found): ' +
          'call ' + String(name) + '(...) instead'
        : 'the launcher has no command of this name');
      record({ command: String(name), call: String(name) + ' = ' + describeCall('', [value]).slice(1, -1),
        args: [], ok: false, effect: error.message });
      throw error;
    },
    has: function (target, name) {
      return Object.prototype.hasOwnProperty.call(commands, name);
    }
  });

  Object.defineProperty(global, 'external', { value: external, configurable: true, writable: true });

  var panel = null;
  function showInPanel(entry) {
    if (!state.panel) return;
    if (!panel) {
      if (!document.body) return;
      panel = document.createElement('div');
      panel.id = 'external-standin-log';
      panel.setAttribute('style', 'position:fixed;right:6px;bottom:6px;width:420px;max-height:40%;' +
        'overflow:auto;z-index:2147483647;font:11px/1.4 monospace;background:rgba(20,20,30,.92);' +
        'color:#ddd;padding:6px 8px;border-radius:4px;box-shadow:0 2px 8px rgba(0,0,0,.5)');
      var title = document.createElement('div');
      title.textContent = 'window.external stand-in (' + state.window + ' window)';
      title.setAttribute('style', 'color:#9cf;margin-bottom:4px');
      panel.appendChild(title);
      document.body.appendChild(panel);
    }
    var line = document.createElement('div');
    line.className = entry.ok ? 'ok' : 'refused';
    line.style.color = entry.ok ? '#bfe6a8' : '#ff9c9c';
    line.textContent = entry.call + (entry.ok ? ' \u2192 ' : ' \u2717 ') + entry.effect;
    panel.appendChild(line);
    panel.scrollTop = panel.scrollHeight;
  }

  handOff(global.location.href);

  global.ExternalStandin = {
    log: log,
    state: state,
    commands: Object.keys(commands),
    argumentText: function (value) { return argumentText(value, '(test)', 0); },
    handOffParams: handOff,
    isTrusted: trusted,
    parseTrustedHosts: parseHostList,
    navigate: function (url) {
      var stopped = trusted(url) ? null : untrustedNavigation(url);
      var params = stopped ? null : handOff(url);
      record({ command: '(navigation)', call: 'navigate ' + url, args: [String(url)], ok: !stopped,
        effect: stopped || (params === null ? 'the page opens (no hand-off)' : handOffText(params)) });
      return params;
    },
    configure: function (options) {
      for (var key in options) if (Object.prototype.hasOwnProperty.call(state, key)) state[key] = options[key];
    }
  };
})(window);
